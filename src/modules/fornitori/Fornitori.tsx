import { createSignal, getOwner, type JSX } from "solid-js";
import {
  Button,
  Card,
  InputText,
  Page,
  PageActions,
  PageSection,
  useWindowManager,
  type TableColumns,
} from "@vantrel/plinthkit";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { SupplierListRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { withContexts } from "../../tables/cellContexts";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { ModificaFornitore, NuovoFornitore, VisualizzaFornitore } from "./FormFornitore";
import { PartnerRowActions } from "./partnerRowActions";

const TITLE = "Fornitori";
/** The tag under which the supplier list is cached and invalidated. */
export const SUPPLIERS_TAG = "fornitori";
const main = api.fornitori_main_page;

/** Whether the section is offered, and the window's guard. */
export const canOpenFornitori = (p: PermissionTree): boolean => p.fornitori.LIST;

export const supplierSortCodes = defineSortCodes({ ragione_sociale: 4, piva: 6, sede: 8, telefono: 10 });

const sorted = { sortable: true, resizable: true } as const;

function SupplierActions(props: { row: () => SupplierListRowView }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(main.delete_fornitore);
  return (
    <PartnerRowActions
      args={{ idFornitore: props.row().id }}
      allowed={{
        remove: p.fornitori.DELETE,
        view: p.fornitori.FORM_GET_DATA,
        edit: p.fornitori.FORM_GET_DATA && p.fornitori.FORM_UPDATE,
      }}
      remove={{
        label: "Elimina fornitore",
        content: "Sei sicuro di voler eliminare questo fornitore?",
        domain: "fornitori",
        get call() {
          const call = remove();
          const id = props.row().id;
          return call ? () => call(id) : null;
        },
      }}
      viewWindow={VisualizzaFornitore}
      editWindow={ModificaFornitore}
    />
  );
}

function FornitoriPage(): JSX.Element {
  const p = usePermissions();
  const manager = useWindowManager();
  const owner = getOwner();
  const [name, setName] = createSignal("");
  const [order, setOrder] = createSignal(0);
  const [source] = useTableStream(
    () => tableStreamDescriptor(main.get_fornitori, name()),
    order,
    SUPPLIERS_TAG,
  );
  const columns: TableColumns<SupplierListRowView> = {
    ragione_sociale: { title: "Ragione sociale", data: "business_name", ...sorted },
    piva: { title: "Partita IVA", data: "vat_number", ...sorted },
    sede: { title: "Sede", data: "municipality", ...sorted },
    telefono: { title: "Telefono", data: "telephone", ...sorted },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <SupplierActions row={cell.row} />),
    },
  };
  const actions = () =>
    actionColumnDisplay(
      p.fornitori.DELETE,
      p.fornitori.FORM_GET_DATA,
      p.fornitori.FORM_GET_DATA && p.fornitori.FORM_UPDATE,
    );
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions>
        <Button
          icon="add"
          disabled={!p.fornitori.FORM_INSERT}
          onMouseEnter={() => manager.runPrefetch(NuovoFornitore)}
          onClick={() => manager.open(NuovoFornitore)}
        >
          Nuovo fornitore
        </Button>
      </PageActions>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12">
              <InputText label="Ragione sociale" onValueChange={(text) => setName(text ?? "")} />
            </div>
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<SupplierListRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "ragione_sociale", width: 1, minWidth: "10rem" },
          { key: "piva", width: "12rem" },
          { key: "sede", width: "16rem" },
          { key: "telefono", width: "12rem" },
          { key: "buttons", ...actions() },
        ]}
        sticky
        onSort={(key, direction) => setOrder(supplierSortCodes.orderFor(key, direction))}
        exportCallbacks={tableExportCallbacks("fornitori", order, (options, format) =>
          main.get_fornitori_export(options, name(), format),
        )}
      />
    </Page>
  );
}

/** The supplier registry's section page. */
export const Fornitori = defineAppWindow({
  title: TITLE,
  guard: canOpenFornitori,
  args: noArguments,
  page: FornitoriPage,
  prefetch: () =>
    prefetchTableStream(() => tableStreamDescriptor(main.get_fornitori, ""), undefined, 0, SUPPLIERS_TAG),
});
