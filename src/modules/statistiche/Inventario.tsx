import { createSignal, type JSX } from "solid-js";
import {
  Button,
  Card,
  InputDate,
  Page,
  PageSection,
  type PackedDate,
  type TableColumns,
} from "@vantrel/plinthkit";
import { ClassificationSelect, useClassificationHierarchy } from "../../classification";
import { numberFormat } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { useArticleSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { InventoryReportRowView } from "../../tavix-api/types";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineSortCodes } from "../../tables/sortCodes";
import type { TableTotalEntry } from "../../tables/table-totals";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { today } from "../../tavix/temporal";
import { toOption } from "../../tavix/wire";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import styles from "./Inventario.module.css";

const TITLE = "Inventario";
const TAG = "statistiche-inventario";

/** Whether the statistics entry is offered, and the window's guard. */
export const canOpenInventario = (p: PermissionTree): boolean => p.statistiche.VIEW;

// Grouping always: the platform leaves four-digit Italian numbers ungrouped otherwise.
const decimals = (n: number): Intl.NumberFormat =>
  numberFormat("it-IT", { minimumFractionDigits: n, maximumFractionDigits: n, useGrouping: "always" });
const unitCost = decimals(5);
const totalCost = decimals(2);

export const formatUnitCost = (value: number): string => unitCost.format(value);
export const formatTotalCost = (value: number): string => totalCost.format(value);

export const inventorySortCodes = defineSortCodes({
  quantity: 4,
  unit: 6,
  code: 8,
  description: 10,
  classification: 12,
  rawMaterialUnitCost: 14,
  rawMaterialTotalCost: 16,
  productionInclusiveUnitCost: 18,
  productionInclusiveTotalCost: 20,
});

const sorted = { sortable: true, resizable: true } as const;

const columns: TableColumns<InventoryReportRowView> = {
  quantity: { title: "QTA", text: (row) => formatQuantity(row.quantity), align: "right", ...sorted },
  unit: { title: "UM", data: "unit", ...sorted },
  code: { title: "Codice", data: "code", ...sorted },
  description: { title: "Descrizione", data: "description", ...sorted },
  classification: { title: "Classificazione", data: "classification", ...sorted },
  rawMaterialUnitCost: {
    title: "Costo unitario materie prime",
    text: (row) => formatUnitCost(row.raw_material_unit_cost),
    align: "right",
    ...sorted,
  },
  rawMaterialTotalCost: {
    title: "Costo totale materie prime",
    text: (row) => formatTotalCost(row.raw_material_total_cost),
    align: "right",
    ...sorted,
  },
  productionInclusiveUnitCost: {
    title: "Costo unitario incl. lavorazione",
    text: (row) => formatUnitCost(row.production_inclusive_unit_cost),
    align: "right",
    ...sorted,
  },
  productionInclusiveTotalCost: {
    title: "Costo totale incl. lavorazione",
    text: (row) => formatTotalCost(row.production_inclusive_total_cost),
    align: "right",
    ...sorted,
  },
};

interface ReportFilters {
  readonly date: PackedDate;
  readonly article: number | null;
  readonly classification: string | null;
}

function InventarioPage(): JSX.Element {
  const hierarchy = useClassificationHierarchy();
  const ArticleSelect = useArticleSelect();
  const [date, setDate] = createSignal<PackedDate>(today());
  const [article, setArticle] = createSignal<number | null>(null);
  const [classification, setClassification] = createSignal<string | null>(null);
  // The table follows only what "Cerca" applied.
  const [applied, setApplied] = createSignal<ReportFilters>({
    date: date(),
    article: null,
    classification: null,
  });
  const [order, setOrder] = createSignal(0);
  const args = () => {
    const f = applied();
    return [f.date, toOption(f.article), toOption(f.classification)] as const;
  };
  const [source, createTotal] = useTableStream(
    () => tableStreamDescriptor(api.statistiche_inventario.get, ...args()),
    order,
    TAG,
  );
  const quantities = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const raw = createTotal((row) => row.raw_material_total_cost);
  const inclusive = createTotal((row) => row.production_inclusive_total_cost);
  const totals = (): TableTotalEntry[] => [
    ...quantities(),
    ["Totale", () => formatTotalCost(raw())],
    ["Totale incl. lavorazione", () => formatTotalCost(inclusive())],
  ];
  const search = (): void =>
    void setApplied({ date: date(), article: article(), classification: classification() });
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <div class="row align-items-center">
            <div class="col-12 col-md-2">
              <InputDate
                label="Data"
                required
                value={date()}
                onValueChange={(value) => {
                  // A cleared input keeps the last date.
                  if (value !== null && value !== undefined) setDate(value);
                }}
              />
            </div>
            <div class="col-12 col-md-6">
              {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id) })}
            </div>
            <div class="col-12 col-md-3">
              <ClassificationSelect hierarchy={hierarchy} onFilterPathChange={setClassification} />
            </div>
            <div class="col-12 col-md-1 text-end" style={{ "margin-top": "1rem" }}>
              <Button icon="search" size="small" onClick={search}>
                Cerca
              </Button>
            </div>
          </div>
        </Card>
      </PageSection>
      <div class={styles.report}>
        <VantrelVirtualTable<InventoryReportRowView>
          source={source}
          columns={columns}
          columnsDisplayProps={[
            // Fits a 1280 px window, the cost headers on two or three lines.
            { key: "quantity", width: "5.5rem" },
            { key: "unit", width: "4.5rem" },
            { key: "code", width: "6rem" },
            { key: "description", width: 1, minWidth: "8rem" },
            { key: "classification", width: "10rem" },
            { key: "rawMaterialUnitCost", width: "9.5rem" },
            { key: "rawMaterialTotalCost", width: "9.5rem" },
            { key: "productionInclusiveUnitCost", width: "9.5rem" },
            { key: "productionInclusiveTotalCost", width: "9.5rem" },
          ]}
          sticky
          onSort={(key, direction) => setOrder(inventorySortCodes.orderFor(key, direction))}
          totals={totals()}
          exportCallbacks={tableExportCallbacks("inventario", order, (options, format) =>
            api.statistiche_inventario.get_export(options, ...args(), format),
          )}
        />
      </div>
    </Page>
  );
}

/** The stock valued at a date. */
export const Inventario = defineAppWindow({
  title: TITLE,
  guard: canOpenInventario,
  args: noArguments,
  page: InventarioPage,
  prefetch: () => {
    prefetchServerQuery(callDescriptor(api.articoli_select.get_classificazioni));
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.statistiche_inventario.get,
          today(),
          toOption<number>(null),
          toOption<string>(null),
        ),
      undefined,
      0,
      TAG,
    );
  },
});
