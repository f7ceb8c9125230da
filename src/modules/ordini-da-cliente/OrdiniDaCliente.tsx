import { createEffect, createMemo, createSignal, getOwner, Show, type JSX } from "solid-js";
import {
  Button,
  Card,
  InputDate,
  InputNumber,
  InputSelect,
  InputText,
  Page,
  PageActions,
  PageSection,
  SlideView,
  Tabs,
  useWindowManager,
  type TableColumns,
} from "@vantrel/plinthkit";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { idLabelPairs, useArticleSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type {
  CustomerOrderRowView,
  CustomerShipmentRowView,
  PendingCustomerOrderRowView,
  ShippedArticleRowView,
} from "../../tavix-api/types";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { createDateRange, dateRangeArgument } from "../../tavix/dateRange";
import { useConnectedCall } from "../../tavix/directCall";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { formatPackedDate } from "../../tavix/temporal";
import { toOption, type WireOption } from "../../tavix/wire";
import { withContexts } from "../../tables/cellContexts";
import { BroadcastDelete, OpenButton } from "../../tables/rowActions";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import {
  ConvalidaOrdineDaCliente,
  ModificaOrdineDaCliente,
  NuovoOrdineDaCliente,
  VisualizzaOrdineDaCliente,
} from "./FormOrdineDaCliente";
import {
  InsertScaricoOrdineDaCliente,
  UpdateScaricoOrdineDaCliente,
  ViewScaricoOrdineDaCliente,
} from "./FormScaricoOrdineDaCliente";
import { orderStatusLabel } from "./orderStatus";

const TITLE = "Ordini da cliente";
const main = api.ordini_da_cliente_main_page;
const ORDERS_TAG = "ordini-da-cliente";
const SHIPMENTS_TAG = "scarichi";

/** Whether the section is offered, and the window's guard: its order tabs or its shipment tabs. */
export const canOpenOrdiniDaCliente = (p: PermissionTree): boolean =>
  p.clienti.ordini.LIST || p.clienti.scarico.LIST;

export const orderSortCodes = defineSortCodes({
  numero_ordine: 4,
  data_ordine: 6,
  codice_cliente: 8,
  ragione_sociale: 10,
  sede: 12,
  data_presunta_consegna: 14,
  stato: 16,
  data_evasione: 18,
  totale_imponibile: 20,
});
export const pendingSortCodes = defineSortCodes({
  data_ordine: 6,
  agente: 8,
  ragione_sociale: 10,
  sede: 12,
  totale_imponibile: 14,
});
export const shipmentSortCodes = defineSortCodes({ numero_ordine: 4, cliente: 6, data_scarico: 8 });
export const shippedArticleSortCodes = defineSortCodes({
  numero_ordine: 4,
  um: 6,
  codice: 8,
  descrizione: 10,
  data_scarico: 12,
  cliente: 14,
  qta: 16,
});

const sorted = { sortable: true, resizable: true } as const;

/** The order list's data columns (the row actions apart). */
export const orderDataColumns: TableColumns<CustomerOrderRowView> = {
  numero_ordine: { title: "Numero ordine", data: "number", ...sorted },
  data_ordine: { title: "Data ordine", text: (r) => formatPackedDate(r.order_date), ...sorted },
  codice_cliente: { title: "Codice cliente", data: "customer_code", ...sorted },
  ragione_sociale: { title: "Ragione sociale", data: "customer", ...sorted },
  sede: { title: "Sede", data: "location", ...sorted },
  data_presunta_consegna: {
    title: "Data presunta consegna",
    text: (r) => formatPackedDate(r.expected_delivery_date),
    ...sorted,
  },
  stato: { title: "Stato", text: (r) => orderStatusLabel(r.status), ...sorted },
  data_evasione: {
    title: "Data evasione",
    text: (r) => formatPackedDate(r.full_fulfillment_date),
    ...sorted,
  },
  totale_imponibile: {
    title: "Totale imponibile",
    text: (r) => formatMoney(r.taxable_total),
    align: "right",
    ...sorted,
  },
};
export const orderColumnDisplay = [
  { key: "numero_ordine", width: "6rem" },
  { key: "data_ordine", width: "8rem" },
  { key: "codice_cliente", width: "6rem" },
  { key: "ragione_sociale", width: 1, minWidth: "12rem" },
  { key: "sede", width: 1, minWidth: "12rem" },
  { key: "data_presunta_consegna", width: "8rem" },
  { key: "stato", width: "12rem" },
  { key: "data_evasione", width: "8rem" },
  { key: "totale_imponibile", width: "8rem" },
] as const;

/**
 * The tab a page shows: the order tabs (0, 1) need the orders' list flag, the shipment tabs (2, 3)
 * the shipments'; a tab the user may not see gives way to the first of the other pair.
 */
export function visibleTab(tab: number, orders: boolean, shipments: boolean): number {
  if (tab <= 1 && !orders && shipments) return 2;
  if (tab >= 2 && !shipments && orders) return 0;
  return tab;
}

/** A whole-number filter as the streams take it: None when empty or not a valid id. */
export function numberFilter(value: number | null): WireOption<number> {
  return toOption(
    value !== null && Number.isInteger(value) && value >= 0 && value <= 4_294_967_295 ? value : null,
  );
}

function withCall<T>(call: ((id: number) => Promise<T>) | null, id: number): (() => Promise<T>) | null {
  return call ? () => call(id) : null;
}

function OrderActions(props: { row: () => CustomerOrderRowView }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(main.elimina);
  const o = () => p.clienti.ordini;
  const id = () => props.row().id;
  return (
    <div class="d-flex">
      <Show when={o().DELETE}>
        <BroadcastDelete
          label="Elimina ordine"
          content="Sei sicuro di voler eliminare questo ordine?"
          domain="ordini-da-cliente"
          call={withCall(remove(), id())}
          failure="report"
        />
      </Show>
      <Show when={p.clienti.scarico.FORM_INSERT}>
        <OpenButton
          label="Scarica ordine"
          icon="forklift"
          color="text"
          window={InsertScaricoOrdineDaCliente}
          args={{ idOrdineDaCliente: id() }}
        />
      </Show>
      <Show when={o().FORM_GET_DATA && o().FORM_INSERT}>
        <OpenButton
          label="Duplica ordine"
          icon="content_copy"
          color="text"
          window={NuovoOrdineDaCliente}
          args={{ idOrdineCopy: id() }}
        />
      </Show>
      <Show when={o().FORM_GET_DATA}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={VisualizzaOrdineDaCliente}
          args={{ idOrdine: id() }}
        />
      </Show>
      <Show when={o().FORM_GET_DATA && o().FORM_UPDATE}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={ModificaOrdineDaCliente}
          args={{ idOrdine: id() }}
        />
      </Show>
    </div>
  );
}

function PendingActions(props: { row: () => PendingCustomerOrderRowView }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(main.elimina_da_lavorare);
  const id = () => props.row().id;
  return (
    <div class="d-flex">
      <Show when={p.clienti.ordini.DELETE}>
        <BroadcastDelete
          label="Elimina ordine"
          content="Sei sicuro di voler eliminare questo ordine?"
          domain="ordini-da-cliente"
          call={withCall(remove(), id())}
          failure="report"
        />
      </Show>
      <Show when={p.clienti.ordini.FORM_INSERT && p.clienti.ordini.FORM_GET_DATA}>
        <OpenButton
          label="Convalida ordine"
          icon="check"
          color="primary"
          window={ConvalidaOrdineDaCliente}
          args={{ idOrdineDaConvalidare: id() }}
        />
      </Show>
    </div>
  );
}

function ShipmentActions(props: { shipment: () => number; remove: boolean }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(api.ordini_da_cliente_scarico.delete_scarico);
  const s = () => p.clienti.scarico;
  return (
    <div class="d-flex">
      <Show when={props.remove && s().DELETE}>
        <BroadcastDelete
          label="Elimina scarico"
          content="Sei sicuro di voler eliminare questo scarico?"
          domain="scarichi"
          call={withCall(remove(), props.shipment())}
          failure="report"
        />
      </Show>
      <Show when={s().FORM_GET_DATA}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={ViewScaricoOrdineDaCliente}
          args={{ idScarico: props.shipment() }}
        />
      </Show>
      <Show when={s().FORM_GET_DATA && s().FORM_UPDATE}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={UpdateScaricoOrdineDaCliente}
          args={{ idScarico: props.shipment() }}
        />
      </Show>
    </div>
  );
}

function OrdersTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [agents] = useCachedServerQuery(() => callDescriptor(api.general.get_agenti));
  const agentItems = createMemo((): (readonly [number | null, string])[] => {
    const reply = agents();
    return [[null, "Tutti"], ...(reply ? idLabelPairs(reply) : [])];
  });
  const [agent, setAgent] = createSignal<number | null>(null);
  const [range, setRange] = createDateRange();
  const [name, setName] = createSignal("");
  const [number, setNumber] = createSignal<number | null>(null);
  const [order, setOrder] = createSignal(0);
  const filters = () =>
    [name(), numberFilter(number()), toOption(agent()), dateRangeArgument(range())] as const;
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_ordini, ...filters()),
    order,
    ORDERS_TAG,
  );
  const total = createTotal((row) => row.taxable_total);
  const o = () => p.clienti.ordini;
  const columns: TableColumns<CustomerOrderRowView> = {
    ...orderDataColumns,
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <OrderActions row={cell.row} />),
    },
  };
  return (
    <>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12 col-md-4">
              <InputSelect<number | null>
                label="Agente"
                items={agentItems()}
                itemMode="pair"
                value={agent()}
                renderSelectedText={(selected) => selected?.[0] ?? "Tutti"}
                onValueChange={(value) => setAgent(value ?? null)}
              />
            </div>
            <div class="col-12 col-md-4">
              <InputDate
                label="Data ordine"
                selectionModeRange
                onValueChange={(start, end) => setRange([start ?? null, end ?? null])}
              />
            </div>
            <div class="col-12 col-md-4">
              <InputText label="Ragione sociale" onValueChange={(text) => setName(text ?? "")} />
            </div>
            <div class="col-12 col-md-4">
              <InputNumber label="Numero ordine" onValueChange={(value) => setNumber(value ?? null)} />
            </div>
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<CustomerOrderRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          ...orderColumnDisplay,
          {
            key: "buttons",
            ...actionColumnDisplay(
              o().DELETE,
              p.clienti.scarico.FORM_INSERT,
              o().FORM_GET_DATA && o().FORM_INSERT,
              o().FORM_GET_DATA,
              o().FORM_GET_DATA && o().FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(orderSortCodes.orderFor(key, direction))}
        totals={[["Totale imponibile", () => formatMoney(total())]]}
        exportCallbacks={tableExportCallbacks("ordini-da-cliente", order, (options, format) =>
          main.get_ordini_export(options, ...filters(), format),
        )}
      />
    </>
  );
}

function PendingTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [name, setName] = createSignal("");
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_ordini_da_convalidare, name()),
    order,
    ORDERS_TAG,
    "ordini-da-cliente-da-lavorare",
  );
  const total = createTotal((row) => row.total);
  const columns: TableColumns<PendingCustomerOrderRowView> = {
    data_ordine: { title: "Data ordine", text: (r) => formatPackedDate(r.inserted_at), ...sorted },
    agente: { title: "Agente", data: "agent", ...sorted },
    ragione_sociale: { title: "Ragione sociale", data: "customer", ...sorted },
    sede: { title: "Sede", data: "location", ...sorted },
    totale_imponibile: {
      title: "Totale imponibile",
      text: (r) => formatMoney(r.total),
      align: "right",
      ...sorted,
    },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <PendingActions row={cell.row} />),
    },
  };
  return (
    <>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12">
              <InputText label="Ragione sociale" onValueChange={(text) => setName(text ?? "")} />
            </div>
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<PendingCustomerOrderRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "data_ordine", width: "8rem" },
          { key: "agente", width: 1, minWidth: "12rem" },
          { key: "ragione_sociale", width: 1, minWidth: "12rem" },
          { key: "sede", width: 1, minWidth: "12rem" },
          { key: "totale_imponibile", width: "8rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.clienti.ordini.DELETE,
              p.clienti.ordini.FORM_INSERT && p.clienti.ordini.FORM_GET_DATA,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(pendingSortCodes.orderFor(key, direction))}
        totals={[["Totale imponibile", () => formatMoney(total())]]}
        exportCallbacks={tableExportCallbacks("ordini-da-convalidare", order, (options, format) =>
          main.get_ordini_da_convalidare_export(options, name(), format),
        )}
      />
    </>
  );
}

/** The four filters that both shipment tabs share. */
function useShipmentFilters() {
  const ArticleSelect = useArticleSelect();
  const [range, setRange] = createDateRange();
  const [article, setArticle] = createSignal<number | null>(null);
  const [customer, setCustomer] = createSignal("");
  const [number, setNumber] = createSignal<number | null>(null);
  return {
    args: () =>
      [customer(), toOption(article()), numberFilter(number()), dateRangeArgument(range())] as const,
    view: () => (
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12 col-md-4">
              <InputDate
                label="Data ordine"
                selectionModeRange
                onValueChange={(start, end) => setRange([start ?? null, end ?? null])}
              />
            </div>
            <div class="col-12 col-md-8">
              {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id ?? null) })}
            </div>
            <div class="col-12 col-md-4">
              <InputText label="Cliente" onValueChange={(text) => setCustomer(text ?? "")} />
            </div>
            <div class="col-12 col-md-4">
              <InputNumber label="Numero ordine" onValueChange={(value) => setNumber(value ?? null)} />
            </div>
          </div>
        </Card>
      </PageSection>
    ),
  };
}

function ShipmentsTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const filters = useShipmentFilters();
  const [order, setOrder] = createSignal(0);
  const [source] = useTableStream(
    () => tableStreamDescriptor(main.get_scarichi, ...filters.args()),
    order,
    SHIPMENTS_TAG,
  );
  const s = () => p.clienti.scarico;
  const columns: TableColumns<CustomerShipmentRowView> = {
    numero_ordine: { title: "Numero ordine", data: "order_number", ...sorted },
    cliente: { title: "Cliente", data: "customer", ...sorted },
    data_scarico: { title: "Data scarico", text: (r) => formatPackedDate(r.shipment_date), ...sorted },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => <ShipmentActions shipment={() => cell.row().shipment_id} remove />),
    },
  };
  return (
    <>
      {filters.view()}
      <VantrelVirtualTable<CustomerShipmentRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_ordine", width: "6rem" },
          { key: "cliente", width: 1, minWidth: "12rem" },
          { key: "data_scarico", width: "8rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(s().DELETE, s().FORM_GET_DATA, s().FORM_GET_DATA && s().FORM_UPDATE),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(shipmentSortCodes.orderFor(key, direction))}
        exportCallbacks={tableExportCallbacks("scarichi", order, (options, format) =>
          main.get_scarichi_export(options, ...filters.args(), format),
        )}
      />
    </>
  );
}

function ShippedArticlesTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const filters = useShipmentFilters();
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_articoli_scarichi, ...filters.args()),
    order,
    SHIPMENTS_TAG,
  );
  const quantities = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const s = () => p.clienti.scarico;
  const columns: TableColumns<ShippedArticleRowView> = {
    numero_ordine: { title: "Numero ordine", data: "order_number", ...sorted },
    um: { title: "UM", data: "unit", ...sorted },
    codice: { title: "Codice", data: "code", ...sorted },
    descrizione: { title: "Descrizione", data: "description", ...sorted },
    data_scarico: { title: "Data scarico", text: (r) => formatPackedDate(r.shipment_date), ...sorted },
    cliente: { title: "Cliente", data: "customer", ...sorted },
    qta: { title: "QTA", text: (r) => formatQuantity(r.quantity), align: "right", ...sorted },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => <ShipmentActions shipment={() => cell.row().shipment_id} remove={false} />),
    },
  };
  return (
    <>
      {filters.view()}
      <VantrelVirtualTable<ShippedArticleRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_ordine", width: "6rem" },
          { key: "um", width: "3rem" },
          { key: "codice", width: "10rem" },
          { key: "descrizione", width: 1, minWidth: "12rem" },
          { key: "data_scarico", width: "8rem" },
          { key: "cliente", width: 1, minWidth: "12rem" },
          { key: "qta", width: "6rem" },
          { key: "buttons", ...actionColumnDisplay(s().FORM_GET_DATA, s().FORM_GET_DATA && s().FORM_UPDATE) },
        ]}
        sticky
        onSort={(key, direction) => setOrder(shippedArticleSortCodes.orderFor(key, direction))}
        totals={quantities()}
        exportCallbacks={tableExportCallbacks("articoli-scaricati", order, (options, format) =>
          main.get_articoli_scarichi_export(options, ...filters.args(), format),
        )}
      />
    </>
  );
}

function OrdiniDaClientePage(): JSX.Element {
  const p = usePermissions();
  const manager = useWindowManager();
  const orders = () => p.clienti.ordini.LIST;
  const shipments = () => p.clienti.scarico.LIST;
  const [tab, setTab] = createSignal(visibleTab(0, orders(), shipments()));
  createEffect(() => {
    const next = visibleTab(tab(), orders(), shipments());
    if (next !== tab()) setTab(next);
  });
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions>
        <Button
          icon="add"
          disabled={!p.clienti.ordini.FORM_INSERT}
          onMouseEnter={() => manager.runPrefetch(NuovoOrdineDaCliente)}
          onClick={() => manager.open(NuovoOrdineDaCliente)}
        >
          Nuovo ordine da cliente
        </Button>
      </PageActions>
      <PageSection>
        <TabBox>
          <Tabs
            tabs={[
              orders() ? "Ordini" : null,
              orders() ? "Ordini da convalidare" : null,
              shipments() ? "Scarichi" : null,
              shipments() ? "Articoli scaricati" : null,
            ]}
            selectedIndex={tab()}
            onChange={setTab}
          />
        </TabBox>
      </PageSection>
      <SlideView current={tab()}>
        {[
          () => (orders() ? <OrdersTab /> : <div />),
          () => (orders() ? <PendingTab /> : <div />),
          () => (shipments() ? <ShipmentsTab /> : <div />),
          () => (shipments() ? <ShippedArticlesTab /> : <div />),
        ]}
      </SlideView>
    </Page>
  );
}

/** The customer orders' section page, with the orders and the shipments. */
export const OrdiniDaCliente = defineAppWindow({
  title: TITLE,
  guard: canOpenOrdiniDaCliente,
  args: noArguments,
  page: OrdiniDaClientePage,
});
