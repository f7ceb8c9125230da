import { createSignal, Show, type JSX } from "solid-js";
import {
  Card,
  PageSection,
  TableSummary,
  InputDate,
  InputText,
  type PackedDate,
  type TableColumns,
} from "@vantrel/plinthkit";
import { formatMoney, formatNumber } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { ArticleReceiptRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { formatPackedDate } from "../../tavix/temporal";
import { toDateRange } from "../../tavix/wire";
import { defineSortCodes } from "../../tables/sortCodes";
import type { TableTotalEntry } from "../../tables/table-totals";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";

// "QTA" is 10; the others follow the peer's table settings for this list.
export const receiptSortCodes = defineSortCodes({
  data_arrivo: 6,
  ragione_sociale: 8,
  qta: 10,
  costo_unitario: 12,
  costo_totale: 14,
});

const sorted = { sortable: true, resizable: true } as const;

const columns: TableColumns<ArticleReceiptRowView> = {
  data_arrivo: { title: "Data arrivo", text: (row) => formatPackedDate(row.arrival_date), ...sorted },
  ragione_sociale: { title: "Fornitore", data: "supplier", ...sorted },
  qta: { title: "QTA", text: (row) => formatQuantity(row.quantity), align: "right", ...sorted },
  costo_unitario: {
    title: "Costo unitario",
    text: (row) => formatMoney(row.taxable_unit_cost),
    align: "right",
    ...sorted,
  },
  costo_totale: {
    title: "Costo totale",
    text: (row) => formatMoney(row.taxable_total_cost),
    align: "right",
    ...sorted,
  },
};

/** The receipts of a stored article from its suppliers. */
export function ReceiptsTab(props: { idArticolo: number }): JSX.Element {
  const p = usePermissions();
  const [from, setFrom] = createSignal<PackedDate | null>(null);
  const [to, setTo] = createSignal<PackedDate | null>(null);
  const [supplier, setSupplier] = createSignal("");
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(
    () =>
      tableStreamDescriptor(
        api.articoli_form.get_carichi,
        props.idArticolo,
        supplier(),
        toDateRange(from(), to()),
      ),
    order,
    "carichi",
  );
  const quantities = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const cost = createTotal((row) => row.taxable_total_cost);
  const totalCost: TableTotalEntry = ["Totale costo", () => formatMoney(cost())];
  const costs = (): boolean => p.articoli.VISUALIZZA_COSTI;
  const exportCallbacks = tableExportCallbacks("carichi-articolo", order, (options, format) =>
    api.articoli_form.get_carichi_export(
      options,
      props.idArticolo,
      supplier(),
      toDateRange(from(), to()),
      format,
    ),
  );
  return (
    <>
      <PageSection>
        <Card>
          <div class="row">
            <div class="col-12 col-md-4">
              <InputDate
                label="Periodo di arrivo"
                selectionModeRange
                onValueChange={(start, end) => {
                  setFrom(start);
                  setTo(end ?? null);
                }}
              />
            </div>
            <div class="col-12 col-md-8">
              <InputText label="Fornitore" onValueChange={setSupplier} />
            </div>
          </div>
        </Card>
      </PageSection>
      {/* Without costs there is no export, but the quantities are still summed. */}
      <Show when={!costs()}>
        <PageSection>
          <TableSummary
            count={source()?.initialPage.count ?? 0}
            totals={quantities()}
            formatTotal={(value) => formatNumber.format(value)}
          />
        </PageSection>
      </Show>
      <VantrelVirtualTable<ArticleReceiptRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "data_arrivo", width: "8rem" },
          { key: "ragione_sociale", width: 1, minWidth: "10rem" },
          { key: "qta", width: "8rem" },
          { key: "costo_unitario", width: "8rem", hidden: !costs() },
          { key: "costo_totale", width: "8rem", hidden: !costs() },
        ]}
        sticky
        onSort={(key, direction) => setOrder(receiptSortCodes.orderFor(key, direction))}
        totals={[...quantities(), ...(costs() ? [totalCost] : [])]}
        exportCallbacks={costs() ? exportCallbacks : undefined}
      />
    </>
  );
}
