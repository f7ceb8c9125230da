import { createSignal, getOwner, type JSX } from "solid-js";
import { Card, InputDate, InputNumber, InputText, PageSection, type TableColumns } from "@vantrel/plinthkit";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { useArticleSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { ReceivedArticleRowView, SupplierReceiptRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { createDateRange, dateRangeArgument } from "../../tavix/dateRange";
import { toOption } from "../../tavix/wire";
import { withContexts } from "../../tables/cellContexts";
import { defineSortCodes } from "../../tables/sortCodes";
import type { TableTotalEntry } from "../../tables/table-totals";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { dateText, sorted } from "./listCells";
import { ReceiptRowActions } from "./rowActions";

/** The tag under which the receipt lists are cached and refreshed. */
export const RECEIPTS_TAG = "carichi";
const main = api.ordini_a_fornitore_main_page;

export const receiptSortCodes = defineSortCodes({ numero_documento: 4, data_arrivo: 6, fornitore: 8 });

export const receivedArticleSortCodes = defineSortCodes({
  numero_ordine: 4,
  um: 6,
  codice: 8,
  descrizione: 10,
  numero_documento: 12,
  data_arrivo: 14,
  fornitore: 16,
  qta: 18,
  costo_unitario: 20,
  costo_totale: 22,
});

/** An order number typed in the filter: None while it is empty. */
export const orderNumberFilter = (value: number | null | undefined) =>
  toOption(value === null || value === undefined ? null : value);

/** The five filters of both receipt lists, and their card. */
function createReceiptFilters() {
  const ArticleSelect = useArticleSelect();
  const [article, setArticle] = createSignal<number | null>(null);
  const [supplier, setSupplier] = createSignal("");
  const [orderNumber, setOrderNumber] = createSignal<number | null>(null);
  const [documentNumber, setDocumentNumber] = createSignal("");
  const [period, setPeriod] = createDateRange();
  return {
    args: () =>
      [
        toOption(article()),
        supplier(),
        orderNumberFilter(orderNumber()),
        documentNumber(),
        dateRangeArgument(period()),
      ] as const,
    view: () => (
      <PageSection>
        <Card>
          <div class="row">
            <div class="col-12 col-lg-4">
              <InputDate
                label="Periodo di arrivo"
                selectionModeRange
                onValueChange={(start, end) => setPeriod([start, end ?? null])}
              />
            </div>
            <div class="col-12 col-lg-8">
              {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id) })}
            </div>
            <div class="col-12 col-lg-4">
              <InputText label="Fornitore" onValueChange={(text) => setSupplier(text ?? "")} />
            </div>
            <div class="col-12 col-lg-4">
              <InputNumber
                label="Numero ordine"
                integer
                onValueChange={(value) => setOrderNumber(value ?? null)}
              />
            </div>
            <div class="col-12 col-lg-4">
              <InputText label="Numero documento" onValueChange={(text) => setDocumentNumber(text ?? "")} />
            </div>
          </div>
        </Card>
      </PageSection>
    ),
  };
}

export function ReceiptsTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const filters = createReceiptFilters();
  const [order, setOrder] = createSignal(0);
  const [source] = useTableStream(
    () => tableStreamDescriptor(main.get_carichi, ...filters.args()),
    order,
    RECEIPTS_TAG,
  );
  const columns: TableColumns<SupplierReceiptRowView> = {
    numero_documento: { title: "Numero documento", data: "document_number", ...sorted },
    data_arrivo: { title: "Data arrivo", text: (r) => dateText(r.arrival_date), align: "right", ...sorted },
    fornitore: { title: "Fornitore", data: "supplier", ...sorted },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => <ReceiptRowActions receiptId={cell.row().receipt_id} remove />),
    },
  };
  return (
    <>
      {filters.view()}
      <VantrelVirtualTable<SupplierReceiptRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_documento", width: "8rem" },
          { key: "data_arrivo", width: "9rem" },
          { key: "fornitore", width: 1, minWidth: "10rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.fornitori.carico.DELETE,
              p.fornitori.carico.FORM_GET_DATA,
              p.fornitori.carico.FORM_GET_DATA && p.fornitori.carico.FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(receiptSortCodes.orderFor(key, direction))}
        exportCallbacks={tableExportCallbacks("carichi", order, (options, format) =>
          main.get_carichi_export(options, ...filters.args(), format),
        )}
      />
    </>
  );
}

export function ReceivedArticlesTab(): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const filters = createReceiptFilters();
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(main.get_articoli_caricati, ...filters.args()),
    order,
    RECEIPTS_TAG,
  );
  const quantities = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const cost = createTotal((row) => row.total_cost);
  const totalCost: TableTotalEntry = ["Totale costo", () => formatMoney(cost())];
  const columns: TableColumns<ReceivedArticleRowView> = {
    numero_ordine: { title: "Numero ordine", data: "order_number", ...sorted },
    um: { title: "UM", data: "unit", ...sorted },
    codice: { title: "Codice", data: "code", ...sorted },
    descrizione: { title: "Descrizione", data: "description", ...sorted },
    numero_documento: { title: "Numero documento", data: "document_number", ...sorted },
    data_arrivo: { title: "Data arrivo", text: (r) => dateText(r.arrival_date), align: "right", ...sorted },
    fornitore: { title: "Fornitore", data: "supplier", ...sorted },
    qta: { title: "QTA", text: (r) => formatQuantity(r.quantity), align: "right", ...sorted },
    costo_unitario: {
      title: "Costo unitario",
      text: (r) => formatMoney(r.unit_cost),
      align: "right",
      ...sorted,
    },
    costo_totale: {
      title: "Costo totale",
      text: (r) => formatMoney(r.total_cost),
      align: "right",
      ...sorted,
    },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => <ReceiptRowActions receiptId={cell.row().receipt_id} remove={false} />),
    },
  };
  return (
    <>
      {filters.view()}
      <VantrelVirtualTable<ReceivedArticleRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "numero_ordine", width: "7.5rem" },
          { key: "um", width: "3rem" },
          { key: "codice", width: "8rem" },
          { key: "descrizione", width: 1, minWidth: "10rem" },
          { key: "numero_documento", width: "7.5rem" },
          { key: "data_arrivo", width: "8rem" },
          { key: "fornitore", width: 1, minWidth: "10rem" },
          { key: "qta", width: "8rem" },
          { key: "costo_unitario", width: "8rem" },
          { key: "costo_totale", width: "8rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.fornitori.carico.FORM_GET_DATA,
              p.fornitori.carico.FORM_GET_DATA && p.fornitori.carico.FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(receivedArticleSortCodes.orderFor(key, direction))}
        totals={[...quantities(), totalCost]}
        exportCallbacks={tableExportCallbacks("articoli-caricati", order, (options, format) =>
          main.get_articoli_caricati_export(options, ...filters.args(), format),
        )}
      />
    </>
  );
}
