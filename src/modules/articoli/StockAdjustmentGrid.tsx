import {
  createComputed,
  createMemo,
  createSignal,
  getOwner,
  onCleanup,
  untrack,
  type Accessor,
  type JSX,
} from "solid-js";
import {
  notify,
  useFormDataHandler,
  type ColumnDisplayProps,
  type TableColumn,
  type TableColumns,
  type VirtualTableSource,
} from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import { InputQuantity } from "../../inputs/InputQuantity";
import { maxQuantity } from "../../numbers/quantity";
import { useArticleSelect } from "../../selects/applicationSelects";
import lineGridStyles from "../../tables/line-grid/LineGrid.module.css";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import type { ArticleAdjustment } from "../../tavix-api/types";
import { withContexts } from "./cellContexts";
import { ConfirmedDelete } from "./ConfirmedDelete";
import {
  emptyStockCountRow,
  quantityAt,
  stockCountAdjustments,
  stockCountRowsOf,
  type StockCountRow,
  type VisibleLocation,
} from "./LocationQuantitiesField";
import styles from "./StockAdjustmentGrid.module.css";

/** The form field the grid registers. */
export const ARTICLES_FIELD = "articles";
export const DUPLICATE_ARTICLE_TEXT = "L’articolo è già presente nella rettifica.";
export const STOCK_GRID_PAGE_SIZE = 128;
const DUPLICATE_ARTICLE_MS = 4_000;
// The value of a grid without lines: one array, so that the form sees it unchanged.
const NO_ADJUSTMENTS: ArticleAdjustment[] = [];

/**
 * Whether the lines may be saved: at least one article, none twice, and every count of every visible
 * location between 0 and the largest quantity. Lines without an article are ignored.
 */
export function stockCountIsValid(
  rows: readonly StockCountRow[],
  locations: readonly VisibleLocation[],
): boolean {
  const seen = new Set<number>();
  for (const row of rows) {
    if (row.article_id === null) continue;
    if (seen.has(row.article_id)) return false;
    seen.add(row.article_id);
    for (const location of locations) {
      const quantity = quantityAt(row, location.id);
      if (quantity < 0n || quantity > maxQuantity) return false;
    }
  }
  return seen.size > 0;
}

/** A line of the grid: its key follows it through deletions; its content changes without moving it. */
interface GridLine {
  readonly key: number;
  readonly row: Accessor<StockCountRow>;
  readonly setRow: (row: StockCountRow) => void;
}

/** What a window does with the grid besides the form: replace every line by the rows of a read file. */
export interface StockAdjustmentGridControl {
  readonly replaceRows: (rows: readonly StockCountRow[]) => void;
}

export interface StockAdjustmentGridProps {
  readonly locations: readonly VisibleLocation[];
  readonly control?: (control: StockAdjustmentGridControl) => void;
}

// Enter moves to the next field; buttons (the delete icons) are skipped.
const moveFocus = (): void => focusNext((element) => element.tagName !== "BUTTON");

const locationKey = (location: VisibleLocation): string => `location_${location.id}`;

/**
 * The stock count being edited: one line per article with a quantity per visible location, always
 * ending with an empty line; registered with the form as `articles`.
 */
export function StockAdjustmentGrid(props: StockAdjustmentGridProps): JSX.Element {
  const owner = getOwner();
  const form = useFormDataHandler();
  const ArticleSelect = useArticleSelect();
  let container: HTMLDivElement | undefined;

  let nextKey = 0;
  const lineOf = (row: StockCountRow): GridLine => {
    const [get, set] = createSignal(row);
    return { key: nextKey++, row: get, setRow: (next) => set(() => next) };
  };
  // A list always ends with an empty line: one is added when there is none or the last has an article.
  const withTrailingLine = (lines: readonly GridLine[]): readonly GridLine[] => {
    const last = lines.at(-1);
    return last === undefined || untrack(last.row).article_id !== null
      ? [...lines, lineOf(emptyStockCountRow())]
      : lines;
  };
  const [lines, setLines] = createSignal<readonly GridLine[]>(withTrailingLine([]));
  const isTrailing = (line: GridLine): boolean => lines().at(-1) === line;

  // The table rebuilds its rows when the list of lines changes, and the focused field goes with them:
  // its row and column are kept, so that Enter can go on from there to the next field.
  let lostFocus: { readonly row: string; readonly column: number } | undefined;
  const keepingFocus = (change: () => void): void => {
    const active = document.activeElement;
    const cell = active instanceof HTMLElement && container?.contains(active) ? active.closest("td") : null;
    const row = cell?.parentElement?.getAttribute("aria-rowindex");
    const column = cell?.cellIndex ?? -1;
    change();
    lostFocus = row && column >= 0 ? { row, column } : undefined;
  };
  const enterMoves = (): void => {
    const lost = lostFocus;
    lostFocus = undefined;
    if (lost && !container?.contains(document.activeElement)) {
      const row = container?.querySelector(`tr[aria-rowindex="${lost.row}"]:not([hidden])`);
      row?.children[lost.column]?.querySelector<HTMLElement>("input, [role='combobox']")?.focus();
    }
    moveFocus();
  };
  const setAll = (next: readonly GridLine[]): void => keepingFocus(() => setLines(withTrailingLine(next)));

  const contentRows = (): StockCountRow[] =>
    lines()
      .slice(0, -1)
      .map((line) => line.row());

  const chooseArticle = (line: GridLine, articleId: number | null): void => {
    if (articleId !== null) {
      const taken = untrack(lines).some(
        (other) => other !== line && untrack(other.row).article_id === articleId,
      );
      if (taken) {
        notify({
          text: DUPLICATE_ARTICLE_TEXT,
          type: "warning",
          showCloseButton: true,
          closeTimeout: DUPLICATE_ARTICLE_MS,
        });
        return;
      }
    }
    // A changed article starts with no counts.
    line.setRow({ article_id: articleId, quantities: emptyStockCountRow().quantities });
    if (untrack(() => isTrailing(line)) && articleId !== null) setAll(untrack(lines));
  };
  const setQuantity = (line: GridLine, locationId: number, quantity: bigint): void => {
    const row = untrack(line.row);
    const quantities = new Map(row.quantities);
    quantities.set(locationId, quantity);
    line.setRow({ ...row, quantities });
  };
  const removeLine = (line: GridLine): void => setAll(untrack(lines).filter((other) => other !== line));
  const replaceRows = (rows: readonly StockCountRow[]): void => setAll(rows.map(lineOf));
  props.control?.({ replaceRows });

  // The wire list is built when the form asks for it (a save), not again at every change of a grid
  // that may hold a hundred thousand lines; the form counts the grid changed while it has lines.
  const read = (): ArticleAdjustment[] => {
    const rows = untrack(contentRows);
    return rows.length === 0
      ? NO_ADJUSTMENTS
      : stockCountAdjustments(
          rows,
          untrack(() => props.locations),
        );
  };
  const changed = (): boolean => lines().length > 1;
  const write = (value: unknown): void =>
    replaceRows(Array.isArray(value) ? stockCountRowsOf(value as ArticleAdjustment[]) : []);
  createComputed(() => {
    const handler = form();
    if (!handler) return;
    const validate = (): boolean =>
      stockCountIsValid(
        untrack(contentRows),
        untrack(() => props.locations),
      );
    onCleanup(handler.registerInputHandler(ARTICLES_FIELD, validate, read, write, undefined, changed));
  });

  const source = createMemo((): VirtualTableSource<GridLine> => {
    const all = lines();
    const page = (index: number): GridLine[] =>
      all.slice(index * STOCK_GRID_PAGE_SIZE, (index + 1) * STOCK_GRID_PAGE_SIZE);
    return {
      initialPage: { count: all.length, rows: page(0) },
      pageSize: STOCK_GRID_PAGE_SIZE,
      loadPage: page,
    };
  });

  // The table builds its cells in roots of their own and binds each row element to one line after
  // another: cells take the page's contexts from here and read their line at each use.
  const columns = createMemo((): TableColumns<GridLine> => {
    const built: Record<string, TableColumn<GridLine>> = {
      article: {
        title: "Articolo",
        noPadding: true,
        cellClass: lineGridStyles.editorCell,
        createCell: (context) =>
          withContexts(owner, () =>
            ArticleSelect({
              tableMode: true,
              "aria-label": "Articolo",
              get value() {
                return context.row().row().article_id;
              },
              onValueChange: (id) => chooseArticle(untrack(context.row), id),
              // The select first finishes closing its list.
              onEnter: () => void setTimeout(enterMoves, 0),
            }),
          ),
      },
    };
    for (const location of props.locations) {
      built[locationKey(location)] = {
        title: location.label,
        align: "right",
        noPadding: true,
        cellClass: lineGridStyles.editorCell,
        createCell: (context) =>
          withContexts(owner, () => (
            <InputQuantity
              tableMode
              aria-label={location.label}
              value={quantityAt(context.row().row(), location.id)}
              disabled={context.row().row().article_id === null}
              onValueChange={(quantity) => setQuantity(untrack(context.row), location.id, quantity ?? 0n)}
              onEnter={moveFocus}
            />
          )),
      };
    }
    built["actions"] = {
      title: "",
      align: "center",
      noPadding: true,
      createCell: (context) =>
        withContexts(owner, () => (
          <ConfirmedDelete
            label="Elimina articolo"
            title="Elimina articolo"
            content="Sei sicuro di voler eliminare questo articolo?"
            disabled={isTrailing(context.row())}
            confirm={() => removeLine(untrack(context.row))}
          />
        )),
    };
    return built;
  });
  const display = createMemo((): ColumnDisplayProps[] => [
    { key: "article", width: 1, minWidth: "18rem" },
    ...props.locations.map((location) => ({ key: locationKey(location), width: "9rem" })),
    { key: "actions", width: "3.5rem" },
  ]);

  return (
    <div ref={(element) => (container = element)} class={styles.grid}>
      <VantrelVirtualTable<GridLine>
        source={source}
        columns={columns()}
        columnsDisplayProps={display()}
        rowKey={(line) => line.key}
        sticky
      />
    </div>
  );
}
