import { createMemo, createSignal, getOwner, type JSX } from "solid-js";
import { Card, InputDate, InputSelect, Page, PageSection, type TableColumns } from "@vantrel/plinthkit";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { usePermissions } from "../../remote-services";
import { idLabelPairs } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { ArticleMovementTableRowView } from "../../tavix-api/types";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { createDateRange, OPEN_DATE_RANGE, dateRangeArgument } from "../../tavix/dateRange";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { formatPackedDate } from "../../tavix/temporal";
import { toOption } from "../../tavix/wire";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { withContexts } from "./cellContexts";
import { useWindowCostPopup } from "./inventory-cost-popup";
import { MovementActions, openOperationDetailsOnDemand } from "./MovementActions";
import styles from "./MovimentiDiMagazzino.module.css";

const TITLE = "Movimenti di magazzino";
const TAG = "articoli";

/** The filter's movement types; the rows carry their own type as text. */
export const MOVEMENT_TYPES: readonly (readonly [number | null, string])[] = [
  [null, "Tutti"],
  [1, "Carico ordine a fornitore"],
  [2, "Rettifica manuale"],
  [3, "Rettifica automatica"],
  [4, "Carico di produzione"],
  [5, "Scarico di produzione"],
  [6, "Scarico ordine da cliente"],
  [7, "Spostamento in entrata"],
  [8, "Spostamento in uscita"],
];

export const movementSortCodes = defineSortCodes({ data_movimento: 2, qta: 4 });

const resizable = { resizable: true } as const;
const euro = (value: number): string => formatMoney(value);

const dataColumns: TableColumns<ArticleMovementTableRowView> = {
  data_movimento: {
    title: "Data",
    text: (row) => formatPackedDate(row.movement_date),
    sortable: true,
    ...resizable,
  },
  ubicazione: { title: "Ubicazione", data: "location", ...resizable },
  qta: {
    title: "QTA",
    text: (row) => formatQuantity(row.quantity),
    align: "right",
    sortable: true,
    ...resizable,
  },
  saldo_articolo: {
    title: "Saldo articolo",
    text: (row) => formatQuantity(row.global_quantity_after),
    align: "right",
    ...resizable,
  },
  tipo_movimento: { title: "Tipo movimento", data: "movement_type", ...resizable },
  valore1: {
    title: "Valore distinta base",
    text: (row) => euro(row.base_value),
    align: "right",
    ...resizable,
  },
  valore2: {
    title: "Valore distinta base lavorata",
    text: (row) => euro(row.processed_base_value),
    align: "right",
    ...resizable,
  },
};

function MovimentiDiMagazzinoPage(props: { args: { idArticolo: number } }): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [locations] = useCachedServerQuery(() => callDescriptor(api.general.get_ubicazioni));
  const locationItems = createMemo((): (readonly [number | null, string])[] => {
    const reply = locations();
    return [[null, "Tutte"], [0, "-"], ...(reply ? idLabelPairs(reply) : [])];
  });
  const [type, setType] = createSignal<number | null>(null);
  const [location, setLocation] = createSignal<number | null>(null);
  const [range, setRange] = createDateRange();
  const [order, setOrder] = createSignal(0);
  const costs = (): boolean => p.articoli.VISUALIZZA_COSTI;
  const filters = () =>
    [props.args.idArticolo, toOption(type()), toOption(location()), dateRangeArgument(range())] as const;
  const [source] = useTableStream(
    () => tableStreamDescriptor(api.articoli_main_page.article_movements_table, ...filters()),
    order,
    TAG,
  );
  const costTree = useWindowCostPopup(openOperationDetailsOnDemand);
  const columns: TableColumns<ArticleMovementTableRowView> = {
    ...dataColumns,
    azioni: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <MovementActions row={cell.row} costTree={costTree} />),
    },
  };
  const exportCallbacks = tableExportCallbacks("movimenti-di-magazzino", order, (options, format) =>
    api.articoli_main_page.article_movements_table_export(options, ...filters(), format),
  );
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <div class="row">
            <div class="col-12 col-md-4">
              <InputSelect<number | null>
                label="Tipo movimento"
                items={MOVEMENT_TYPES}
                itemMode="pair"
                value={type()}
                renderSelectedText={(selected) => selected?.[0] ?? "Tutti"}
                onValueChange={(value) => setType(value)}
              />
            </div>
            <div class="col-12 col-md-4">
              <InputSelect<number | null>
                label="Ubicazione"
                items={locationItems()}
                itemMode="pair"
                value={location()}
                renderSelectedText={(selected) => selected?.[0] ?? "Tutte"}
                onValueChange={(value) => setLocation(value)}
              />
            </div>
            <div class="col-12 col-md-4">
              <InputDate
                label="Data movimento"
                selectionModeRange
                onValueChange={(start, end) => setRange([start ?? null, end ?? null])}
              />
            </div>
          </div>
        </Card>
      </PageSection>
      <div class={styles.movements}>
        <VantrelVirtualTable<ArticleMovementTableRowView>
          source={source}
          columns={columns}
          columnsDisplayProps={[
            // Fits a 1280 px window with the costs shown, every location and type whole.
            { key: "data_movimento", width: "7rem" },
            { key: "ubicazione", width: 1, minWidth: "11rem" },
            { key: "qta", width: "6rem" },
            { key: "saldo_articolo", width: "8.5rem" },
            { key: "tipo_movimento", width: 1, minWidth: "13.5rem" },
            { key: "valore1", width: "8.5rem", hidden: !costs() },
            { key: "valore2", width: "8.5rem", hidden: !costs() },
            { key: "azioni", width: costs() ? "7rem" : "3.5rem" },
          ]}
          sticky
          onSort={(key, direction) => setOrder(movementSortCodes.orderFor(key, direction))}
          exportCallbacks={costs() ? exportCallbacks : undefined}
        />
      </div>
      {costTree.content()}
    </Page>
  );
}

/** One article's stock movements. */
export const MovimentiDiMagazzino = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.MOVIMENTI_DI_MAGAZZINO,
  args: { idArticolo: argument.id },
  page: MovimentiDiMagazzinoPage,
  prefetch: (args) => {
    prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.articoli_main_page.article_movements_table,
          args.idArticolo,
          toOption<number>(null),
          toOption<number>(null),
          dateRangeArgument(OPEN_DATE_RANGE),
        ),
      undefined,
      0,
      TAG,
    );
  },
});
