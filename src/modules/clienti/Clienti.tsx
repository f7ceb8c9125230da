import { createSignal, type JSX } from "solid-js";
import { InputNumber, InputText, type TableColumns } from "@vantrel/plinthkit";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { CustomerListRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { toOption, type WireOption } from "../../tavix/wire";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { PartnerListPage, sorted, usePartnerActionsColumn } from "../fornitori/partnerList";
import { PartnerRowActions } from "../fornitori/partnerRowActions";
import { ModificaCliente, NuovoCliente, VisualizzaCliente } from "./FormCliente";

const TITLE = "Clienti";
/** The tag under which the customer list is cached and invalidated. */
export const CUSTOMERS_TAG = "clienti";
const main = api.clienti_main_page;

/** Whether the section is offered, and the window's guard. */
export const canOpenClienti = (p: PermissionTree): boolean => p.clienti.LIST;

export const customerSortCodes = defineSortCodes({
  codice: 4,
  ragione_sociale: 6,
  piva: 8,
  telefono: 10,
  email: 12,
});

/** The list's data columns (the row actions come after them). */
export const customerDataColumns: TableColumns<CustomerListRowView> = {
  codice: { title: "Codice", data: "code", ...sorted },
  ragione_sociale: { title: "Ragione sociale", data: "business_name", ...sorted },
  piva: { title: "Partita IVA", data: "vat_number", ...sorted },
  telefono: { title: "Telefono", data: "telephone", ...sorted },
  email: { title: "E-Mail", data: "email", ...sorted },
};

export const customerColumnDisplay = [
  { key: "codice", width: "8rem" },
  { key: "ragione_sociale", width: 1, minWidth: "10rem" },
  { key: "piva", width: "12rem" },
  { key: "telefono", width: "12rem" },
  { key: "email", width: "18rem" },
] as const;

const MAX_U32 = 4_294_967_295;

/**
 * The code filter as the stream takes it: a whole number from 0 to 4294967295, None when empty. Anything
 * else (negative, fractional, too large) shows as invalid in the field and filters nothing.
 */
export function codeFilter(value: number | null): WireOption<number> {
  return toOption(value !== null && validCodeFilter(value) ? value : null);
}

export const validCodeFilter = (value: number | null): boolean =>
  value === null || (Number.isInteger(value) && value >= 0 && value <= MAX_U32);

function CustomerActions(props: { row: () => CustomerListRowView }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(main.elimina);
  return (
    <PartnerRowActions
      args={{ idCliente: props.row().id }}
      allowed={{
        remove: p.clienti.DELETE,
        view: p.clienti.FORM_GET_DATA,
        edit: p.clienti.FORM_GET_DATA && p.clienti.FORM_UPDATE,
      }}
      remove={{
        label: "Elimina cliente",
        content: "Sei sicuro di voler eliminare questo cliente?",
        domain: "clienti",
        get call() {
          const call = remove();
          const id = props.row().id;
          return call ? () => call(id) : null;
        },
      }}
      viewWindow={VisualizzaCliente}
      editWindow={ModificaCliente}
    />
  );
}

function ClientiPage(): JSX.Element {
  const p = usePermissions();
  const [name, setName] = createSignal("");
  const [code, setCode] = createSignal<number | null>(null);
  const [order, setOrder] = createSignal(0);
  const [source] = useTableStream(
    () => tableStreamDescriptor(main.get_clienti, name(), codeFilter(code())),
    order,
    CUSTOMERS_TAG,
  );
  const columns: TableColumns<CustomerListRowView> = {
    ...customerDataColumns,
    buttons: usePartnerActionsColumn((row) => <CustomerActions row={row} />),
  };
  const actions = () =>
    actionColumnDisplay(
      p.clienti.DELETE,
      p.clienti.FORM_GET_DATA,
      p.clienti.FORM_GET_DATA && p.clienti.FORM_UPDATE,
    );
  return (
    <PartnerListPage<CustomerListRowView>
      title={TITLE}
      newLabel="Nuovo cliente"
      newWindow={NuovoCliente}
      canInsert={p.clienti.FORM_INSERT}
      filters={
        <>
          <div class="col-12 col-md-4">
            <InputNumber
              label="Codice"
              validationFunction={validCodeFilter}
              onValueChange={(value) => setCode(value ?? null)}
            />
          </div>
          <div class="col-12 col-md-8">
            <InputText label="Ragione sociale" onValueChange={(text) => setName(text ?? "")} />
          </div>
        </>
      }
      table={{
        source,
        columns,
        get columnsDisplayProps() {
          return [...customerColumnDisplay, { key: "buttons", ...actions() }];
        },
        onSort: (key, direction) => setOrder(customerSortCodes.orderFor(key, direction)),
        exportCallbacks: tableExportCallbacks("clienti", order, (options, format) =>
          main.get_clienti_export(options, name(), codeFilter(code()), format),
        ),
      }}
    />
  );
}

/** The customer registry's section page. */
export const Clienti = defineAppWindow({
  title: TITLE,
  guard: canOpenClienti,
  args: noArguments,
  page: ClientiPage,
});
