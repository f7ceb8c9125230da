import { createSignal, type JSX } from "solid-js";
import { InputText, type TableColumns } from "@vantrel/plinthkit";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { SupplierListRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { ModificaFornitore, NuovoFornitore, VisualizzaFornitore } from "./FormFornitore";
import { PartnerListPage, sorted, usePartnerActionsColumn } from "./partnerList";
import { PartnerRowActions } from "./partnerRowActions";

const TITLE = "Fornitori";
/** The tag under which the supplier list is cached and invalidated. */
export const SUPPLIERS_TAG = "fornitori";
const main = api.fornitori_main_page;

/** Whether the section is offered, and the window's guard. */
export const canOpenFornitori = (p: PermissionTree): boolean => p.fornitori.LIST;

export const supplierSortCodes = defineSortCodes({ ragione_sociale: 4, piva: 6, sede: 8, telefono: 10 });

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
    buttons: usePartnerActionsColumn((row) => <SupplierActions row={row} />),
  };
  const actions = () =>
    actionColumnDisplay(
      p.fornitori.DELETE,
      p.fornitori.FORM_GET_DATA,
      p.fornitori.FORM_GET_DATA && p.fornitori.FORM_UPDATE,
    );
  return (
    <PartnerListPage<SupplierListRowView>
      title={TITLE}
      newLabel="Nuovo fornitore"
      newWindow={NuovoFornitore}
      canInsert={p.fornitori.FORM_INSERT}
      filters={
        <div class="col-12">
          <InputText label="Ragione sociale" onValueChange={(text) => setName(text ?? "")} />
        </div>
      }
      table={{
        source,
        columns,
        get columnsDisplayProps() {
          return [
            { key: "ragione_sociale", width: 1, minWidth: "10rem" },
            { key: "piva", width: "12rem" },
            { key: "sede", width: "16rem" },
            { key: "telefono", width: "12rem" },
            { key: "buttons", ...actions() },
          ];
        },
        onSort: (key, direction) => setOrder(supplierSortCodes.orderFor(key, direction)),
        exportCallbacks: tableExportCallbacks("fornitori", order, (options, format) =>
          main.get_fornitori_export(options, name(), format),
        ),
      }}
    />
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
