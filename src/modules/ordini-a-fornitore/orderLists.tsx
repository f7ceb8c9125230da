import { createSignal, getOwner, type JSX } from "solid-js";
import {
  Card,
  IconButton,
  InputCheckbox,
  InputDate,
  InputText,
  PageSection,
  useWindowManager,
  type CheckboxValue,
  type TableColumns,
} from "@vantrel/plinthkit";
import { formatMoney } from "../../numbers/number-format";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { useArticleSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type {
  AutomaticSupplierOrderRowView,
  OrderedArticleRowView,
  SupplierOrderRowView,
} from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { createDateRange, dateRangeArgument } from "../../tavix/dateRange";
import { toOption } from "../../tavix/wire";
import { withContexts } from "../../tables/cellContexts";
import { defineSortCodes } from "../../tables/sortCodes";
import type { TableTotalEntry } from "../../tables/table-totals";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { NuovoOrdineAFornitore } from "./FormOrdineAFornitore";
import { dateText, optionalDateText, sorted } from "./listCells";
import { OrderRowActions } from "./rowActions";

/** The tag under which the order lists are cached and refreshed. */
export const ORDERS_TAG = "ordini-a-fornitore";
const main = api.ordini_a_fornitore_main_page;

export const orderSortCodes = defineSortCodes({
  numero_ordine: 4,
  data_ordine: 6,
  fornitore: 8,
  data_conferma_ordine: 10,
  data_presunta_consegna: 12,
  data_arrivo_totale: 14,
  ordinato: 16,
  confermato: 18,
  evaso: 20,
});

export const orderedArticleSortCodes = defineSortCodes({
  numero_ordine: 4,
  data_ordine: 6,
  codice: 8,
  descrizione: 10,
  fornitore: 12,
  data_conferma_ordine: 14,
  data_presunta_consegna: 16,
});

export const proposalSortCodes = defineSortCodes({ fornitore: 4, email: 6, importo: 8 });

function Check(props: { on: boolean }): JSX.Element {
  return (
    <span
      class="material-symbols-outlined"
      style={{ color: "var(--palette-success-c6)", visibility: props.on ? "visible" : "hidden" }}
      aria-label={props.on ? "Sì" : "No"}
    >
      check
    </span>
  );
}

/** "Evaso": off, then all orders (indeterminate), then on; it starts off. */
function FulfilledFilter(props: {
  value: CheckboxValue;
  onChange: (value: CheckboxValue) => void;
}): JSX.Element {
  return <InputCheckbox indeterminate label="Evaso" checked={props.value} onValueChange={props.onChange} />;
}

function PeriodFilter(props: {
  label: string;
  onChange: (range: readonly [number | null, number | null]) => void;
}) {
  return (
    <InputDate
      label={props.label}
      selectionModeRange
      onValueChange={(start, end) => props.onChange([start, end ?? null])}
    />
  );
}

const money = (value: number): string => formatMoney(value);

export function OrdersTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [fulfilled, setFulfilled] = createSignal<CheckboxValue>(false);
  const [supplier, setSupplier] = createSignal("");
  const [period, setPeriod] = createDateRange();
  const [order, setOrder] = createSignal(0);
  const filters = () => [toOption(fulfilled()), supplier(), dateRangeArgument(period())] as const;
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_ordini, ...filters()),
    order,
    ORDERS_TAG,
  );
  const cost = createTotal((row) => row.cost);
  const totals: TableTotalEntry[] = [["Totale costo", () => money(cost())]];
  const columns: TableColumns<SupplierOrderRowView> = {
    numero_ordine: { title: "Numero ordine", data: "number", ...sorted },
    data_ordine: { title: "Data ordine", text: (r) => dateText(r.order_date), align: "right", ...sorted },
    fornitore: { title: "Fornitore", data: "supplier", ...sorted },
    data_conferma_ordine: {
      title: "Data conferma ordine",
      text: (r) => dateText(r.confirmation_date),
      align: "right",
      ...sorted,
    },
    data_presunta_consegna: {
      title: "Data presunta consegna",
      text: (r) => dateText(r.expected_delivery_date),
      align: "right",
      ...sorted,
    },
    data_arrivo_totale: {
      title: "Data arrivo totale",
      text: (r) => optionalDateText(r.full_arrival_date),
      align: "right",
      ...sorted,
    },
    ordinato: {
      title: "Ordinato",
      createCell: (c) => <Check on={c.row().ordered} />,
      exportData: (r) => r.ordered,
      ...sorted,
    },
    confermato: {
      title: "Confermato",
      createCell: (c) => <Check on={c.row().confirmed} />,
      exportData: (r) => r.confirmed,
      ...sorted,
    },
    evaso: {
      title: "Evaso",
      createCell: (c) => <Check on={c.row().fulfilled} />,
      exportData: (r) => r.fulfilled,
      ...sorted,
    },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <OrderRowActions orderId={cell.row().id} remove />),
    },
  };
  return (
    <>
      <PageSection>
        <Card>
          <div class="row">
            <div class="col-12 col-lg-6">
              <InputText label="Fornitore" onValueChange={(text) => setSupplier(text ?? "")} />
            </div>
            <div class="col-12 col-md-8 col-lg-4">
              <PeriodFilter label="Periodo" onChange={setPeriod} />
            </div>
            <div class="col-12 col-md-4 col-lg-2 d-flex align-items-center">
              <FulfilledFilter value={fulfilled()} onChange={setFulfilled} />
            </div>
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<SupplierOrderRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_ordine", width: "8rem" },
          { key: "data_ordine", width: "9rem" },
          { key: "fornitore", width: 1, minWidth: "10rem" },
          { key: "data_conferma_ordine", width: "9rem" },
          { key: "data_presunta_consegna", width: "9rem" },
          { key: "data_arrivo_totale", width: "9rem" },
          { key: "ordinato", width: "7.5rem" },
          { key: "confermato", width: "7.5rem" },
          { key: "evaso", width: "7.5rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.fornitori.ordini.FORM_UPDATE,
              p.fornitori.ordini.FORM_GET_DATA,
              p.fornitori.ordini.FORM_GET_DATA && p.fornitori.ordini.FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(orderSortCodes.orderFor(key, direction))}
        totals={totals}
        exportCallbacks={tableExportCallbacks("ordini-a-fornitore", order, (options, format) =>
          main.get_ordini_export(options, ...filters(), format),
        )}
      />
    </>
  );
}

export function OrderedArticlesTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const ArticleSelect = useArticleSelect();
  const [fulfilled, setFulfilled] = createSignal<CheckboxValue>(false);
  const [supplier, setSupplier] = createSignal("");
  const [article, setArticle] = createSignal<number | null>(null);
  const [period, setPeriod] = createDateRange();
  const [order, setOrder] = createSignal(0);
  const filters = () =>
    [toOption(fulfilled()), supplier(), toOption(article()), dateRangeArgument(period())] as const;
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_articoli_ordinati, ...filters()),
    order,
    ORDERS_TAG,
  );
  const cost = createTotal((row) => row.cost);
  const totals: TableTotalEntry[] = [["Totale costo", () => money(cost())]];
  const columns: TableColumns<OrderedArticleRowView> = {
    numero_ordine: { title: "Numero ordine", data: "order_number", ...sorted },
    data_ordine: { title: "Data ordine", text: (r) => dateText(r.order_date), align: "right", ...sorted },
    codice: { title: "Codice", data: "code", ...sorted },
    descrizione: { title: "Descrizione", data: "description", ...sorted },
    fornitore: { title: "Fornitore", data: "supplier", ...sorted },
    data_conferma_ordine: {
      title: "Data conferma ordine",
      text: (r) => dateText(r.confirmation_date),
      align: "right",
      ...sorted,
    },
    data_presunta_consegna: {
      title: "Data presunta consegna",
      text: (r) => dateText(r.expected_delivery_date),
      align: "right",
      ...sorted,
    },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => <OrderRowActions orderId={cell.row().order_id} remove={false} />),
    },
  };
  return (
    <>
      <PageSection>
        <Card>
          <div class="row">
            <div class="col-12 col-lg-6">
              <InputText label="Fornitore" onValueChange={(text) => setSupplier(text ?? "")} />
            </div>
            <div class="col-12 col-lg-6">
              {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id) })}
            </div>
            <div class="col-12 col-md-8 col-lg-4">
              <PeriodFilter label="Periodo" onChange={setPeriod} />
            </div>
            <div class="col-12 col-md-4 col-lg-2 d-flex align-items-center">
              <FulfilledFilter value={fulfilled()} onChange={setFulfilled} />
            </div>
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<OrderedArticleRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_ordine", width: "8rem" },
          { key: "data_ordine", width: "9rem" },
          { key: "codice", width: "10rem" },
          { key: "descrizione", width: 1, minWidth: "10rem" },
          { key: "fornitore", width: 1, minWidth: "10rem" },
          { key: "data_conferma_ordine", width: "9rem" },
          { key: "data_presunta_consegna", width: "9rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.fornitori.ordini.FORM_GET_DATA,
              p.fornitori.ordini.FORM_GET_DATA && p.fornitori.ordini.FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(orderedArticleSortCodes.orderFor(key, direction))}
        totals={totals}
        exportCallbacks={tableExportCallbacks("articoli-ordinati", order, (options, format) =>
          main.get_articoli_ordinati_export(options, ...filters(), format),
        )}
      />
    </>
  );
}

function SendProposal(props: { supplierId: number }): JSX.Element {
  const manager = useWindowManager();
  const args = () => ({ idOrdine: props.supplierId });
  return (
    <IconButton
      icon="send"
      color="primary"
      variant="link"
      title="Nuovo ordine a fornitore"
      aria-label="Nuovo ordine a fornitore"
      onMouseEnter={() => manager.runPrefetch(NuovoOrdineAFornitore, args())}
      onClick={() => manager.open(NuovoOrdineAFornitore, args())}
    />
  );
}

export function ProposalsTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_ordini_automatici),
    order,
    ORDERS_TAG,
  );
  const amount = createTotal((row) => row.amount);
  const totals: TableTotalEntry[] = [["Totale importo", () => money(amount())]];
  const columns: TableColumns<AutomaticSupplierOrderRowView> = {
    fornitore: { title: "Fornitore", data: "supplier", ...sorted },
    email: { title: "E-Mail", data: "order_email", ...sorted },
    importo: { title: "Importo", text: (r) => money(r.amount), align: "right", ...sorted },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <SendProposal supplierId={cell.row().supplier_id} />),
    },
  };
  return (
    <VantrelVirtualTable<AutomaticSupplierOrderRowView>
      source={source}
      columns={columns}
      columnsDisplayProps={[
        { key: "fornitore", width: 1, minWidth: "10rem" },
        { key: "email", width: "12rem" },
        { key: "importo", width: "9rem" },
        { key: "buttons", ...actionColumnDisplay(p.fornitori.ordini.FORM_INSERT) },
      ]}
      sticky
      onSort={(key, direction) => setOrder(proposalSortCodes.orderFor(key, direction))}
      totals={totals}
      exportCallbacks={tableExportCallbacks("ordini-automatici", order, (options, format) =>
        main.get_ordini_automatici_export(options, format),
      )}
    />
  );
}
