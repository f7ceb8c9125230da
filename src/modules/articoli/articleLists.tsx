import { createSignal, getOwner, type Accessor, type JSX } from "solid-js";
import type { PooledStr, SplitInt64 } from "@vantrel/flatweave";
import type { ColumnDisplayProps, TableColumn, TableColumns } from "@vantrel/plinthkit";
import type { ClassificationHierarchy } from "../../classification";
import { formatQuantity } from "../../numbers/quantity";
import { api } from "../../tavix-api";
import type {
  ArticleListRowView,
  BelowStockRowView,
  StockRowView,
  TableExportFormat,
  TableStreamOptions,
} from "../../tavix-api/types";
import type { TableStreamCall } from "../../tables/table-stream-registry";
import type { TableTotalEntry, TableTotals } from "../../tables/table-totals";
import type { WireOption } from "../../tavix/wire";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineSortCodes, type SortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks, type TableExportFunction } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { ArticleRowActions, articleActionsDisplay } from "./articleRowActions";
import { withContexts } from "./cellContexts";
import { createListFilters } from "./listFilters";

const main = api.articoli_main_page;

/** The tag under which the article lists are cached and invalidated. */
export const ARTICLES_TAG = "articoli";

export const articleSortCodes = defineSortCodes({
  qta: 4,
  um: 6,
  codice: 8,
  descrizione: 10,
  classificazione: 12,
  formato_flacone: 14,
  pezzi_per_blister: 16,
});
export const stockSortCodes = defineSortCodes({
  codice: 2,
  descrizione: 4,
  scorta_minima: 6,
  qta: 8,
  saldo: 10,
});
export const belowStockSortCodes = defineSortCodes({
  codice: 2,
  descrizione: 4,
  scorta_minima: 6,
  qta: 8,
  qta_in_ordine: 10,
  saldo: 12,
});

const sorted = { sortable: true, resizable: true } as const;

function quantityColumn<T>(
  title: string,
  read: (row: T) => Parameters<typeof formatQuantity>[0],
): TableColumn<T> {
  return { title, text: (row) => formatQuantity(read(row)), align: "right", ...sorted };
}

/** The data columns of the "Articoli" tab. */
export const articleColumns: TableColumns<ArticleListRowView> = {
  qta: quantityColumn("QTA", (row) => row.quantity),
  um: { title: "UM", data: "unit", ...sorted },
  codice: { title: "Codice", data: "code", ...sorted },
  descrizione: { title: "Descrizione", data: "description", ...sorted },
  classificazione: { title: "Classificazione", data: "classification", ...sorted },
  formato_flacone: quantityColumn("Formato flacone", (row) => row.bottle_size),
  pezzi_per_blister: quantityColumn("Pezzi per blister", (row) => row.pieces_per_blister),
};

const stockColumns: TableColumns<StockRowView> = {
  codice: { title: "Codice", data: "code", ...sorted },
  descrizione: { title: "Descrizione", data: "description", ...sorted },
  scorta_minima: quantityColumn("Scorta minima", (row) => row.minimum_quantity),
  qta: quantityColumn("QTA", (row) => row.quantity),
  saldo: quantityColumn("Saldo", (row) => row.balance),
};

const belowStockColumns: TableColumns<BelowStockRowView> = {
  codice: { title: "Codice", data: "code", ...sorted },
  descrizione: { title: "Descrizione", data: "description", ...sorted },
  scorta_minima: quantityColumn("Scorta minima", (row) => row.minimum_quantity),
  qta: quantityColumn("QTA", (row) => row.quantity),
  qta_in_ordine: quantityColumn("QTA in ordine", (row) => row.ordered_quantity),
  saldo: quantityColumn("Saldo", (row) => row.balance),
};

const stockDisplay: ColumnDisplayProps[] = [
  { key: "codice", width: "10rem" },
  { key: "descrizione", width: 1, minWidth: "10rem" },
  { key: "scorta_minima", width: "8rem" },
  { key: "qta", width: "8rem" },
];

interface ListRow {
  readonly unit: PooledStr;
  readonly quantity: SplitInt64;
}

type Filters = readonly [article: WireOption<number>, classification: WireOption<string>];

/** What sets one list tab apart: its stream, export, columns and totals beyond "Totale QTA". */
interface ListTab<T extends ListRow> {
  readonly stream: (...filters: Filters) => TableStreamCall<T>;
  readonly exportName: string;
  readonly exportStream: (
    options: TableStreamOptions,
    ...rest: [...Filters, TableExportFormat]
  ) => ReturnType<TableExportFunction>;
  readonly sortCodes: SortCodes<string>;
  readonly columns: TableColumns<T>;
  readonly display: () => ColumnDisplayProps[];
  readonly moreTotals?: (createTotal: TableTotals<T>) => Accessor<readonly TableTotalEntry[]>;
}

/** The frame of the three tabs: the filters, then the list with its totals and exports. */
function ArticleListTab<T extends ListRow>(props: {
  hierarchy: ClassificationHierarchy;
  tab: ListTab<T>;
}): JSX.Element {
  const tab = props.tab;
  const filters = createListFilters(props.hierarchy);
  const current = (): Filters => [filters.article(), filters.classification()];
  const [order, setOrder] = createSignal(0);
  const [source, createTotal] = useTableStream(() => tab.stream(...current()), order, ARTICLES_TAG);
  const onHand = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const more = tab.moreTotals?.(createTotal);
  return (
    <>
      {filters.view()}
      <VantrelVirtualTable<T>
        source={source}
        columns={tab.columns}
        columnsDisplayProps={tab.display()}
        sticky
        onSort={(key, direction) => setOrder(tab.sortCodes.orderFor(key, direction))}
        totals={[...onHand(), ...(more?.() ?? [])]}
        exportCallbacks={tableExportCallbacks(tab.exportName, order, (options, format) =>
          tab.exportStream(options, ...current(), format),
        )}
      />
    </>
  );
}

/** The tab "Articoli": every article with its stock, and the row actions. */
export function ArticlesTab(props: { hierarchy: ClassificationHierarchy }): JSX.Element {
  const owner = getOwner();
  const actions = articleActionsDisplay();
  const columns: TableColumns<ArticleListRowView> = {
    ...articleColumns,
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <ArticleRowActions row={cell.row} />),
    },
  };
  return (
    <ArticleListTab<ArticleListRowView>
      hierarchy={props.hierarchy}
      tab={{
        stream: (...filters) => tableStreamDescriptor(main.get_articoli, ...filters),
        exportName: "articoli",
        exportStream: main.get_articoli_export,
        sortCodes: articleSortCodes,
        columns,
        display: () => [
          { key: "qta", width: "6rem" },
          { key: "um", width: "4rem" },
          { key: "codice", width: "10rem" },
          { key: "descrizione", width: 1, minWidth: "10rem" },
          { key: "classificazione", width: "10rem" },
          { key: "formato_flacone", width: "8rem" },
          { key: "pezzi_per_blister", width: "8rem" },
          { key: "buttons", ...actions() },
        ],
      }}
    />
  );
}

/** The tab "Giacenze": the stock of each article against its minimum. */
export function StockTab(props: { hierarchy: ClassificationHierarchy }): JSX.Element {
  return (
    <ArticleListTab<StockRowView>
      hierarchy={props.hierarchy}
      tab={{
        stream: (...filters) => tableStreamDescriptor(main.get_giacenze, ...filters),
        exportName: "giacenze",
        exportStream: main.get_giacenze_export,
        sortCodes: stockSortCodes,
        columns: stockColumns,
        display: () => [...stockDisplay, { key: "saldo", width: "8rem" }],
      }}
    />
  );
}

/** The tab "Sotto scorta": the articles below their minimum stock. */
export function BelowStockTab(props: { hierarchy: ClassificationHierarchy }): JSX.Element {
  return (
    <ArticleListTab<BelowStockRowView>
      hierarchy={props.hierarchy}
      tab={{
        stream: (...filters) => tableStreamDescriptor(main.get_sotto_scorta, ...filters),
        exportName: "articoli-sotto-scorta",
        exportStream: main.get_sotto_scorta_export,
        sortCodes: belowStockSortCodes,
        columns: belowStockColumns,
        display: () => [
          ...stockDisplay,
          { key: "qta_in_ordine", width: "8rem" },
          { key: "saldo", width: "8rem" },
        ],
        moreTotals: (createTotal) =>
          createTotal.quantitiesBy(
            "Totale QTA in ordine",
            (row) => row.unit.value,
            (row) => row.ordered_quantity,
          ),
      }}
    />
  );
}
