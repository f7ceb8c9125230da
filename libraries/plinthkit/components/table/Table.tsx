import {
  createEffect,
  createMemo,
  createSignal,
  For,
  on,
  onCleanup,
  Show,
  untrack,
  type Accessor,
  type JSX,
} from "solid-js";
import { classNames } from "../class-names";
import { createTextTooltipController } from "../display/text-tooltip";
import { IconButton } from "../general/Button";
import { useMessages } from "../../locales/LocaleProvider";
import { remToPx } from "../../utils/remToPx";
import styles from "./Table.module.css";
import { acquireLayoutRule, columnTemplate } from "./column-layout";
import { installEllipsisTooltip, ellipsisDelay } from "./table-ellipsis-tooltip";
import { TableBody } from "./table-body";
import { throwCollected } from "../../utils/collect-errors";
import type { ColumnDisplayProps, SortDirection, TableColumns } from "./table-column";
import { defaultArrayReader, type TableDataReader } from "./table-data-reader";
import { createColumnResizer } from "./table-resize";
import { prepareSchema } from "./table-schema";
import { nextSort, PREFETCH_NEXT_SORT_MS, type SortState } from "./table-sort";
import { TableStateBody } from "./TableStateBody";

export interface TableProps<T, D = readonly T[]> {
  /** null while loading. */
  data: D | null;
  columns: TableColumns<T>;
  columnsDisplayProps: readonly ColumnDisplayProps[];
  /** @default the array reader */
  dataReader?: TableDataReader<D, T>;
  rowKey?: (row: T) => unknown;
  /** A text turns the row into a heading across the visible columns. */
  rowHeading?: (row: T, index: number) => string | null;
  accordion?: (
    row: T,
    index: number,
    open: Accessor<boolean>,
    setOpen: (open: boolean) => void,
  ) => JSX.Element;
  sticky?: boolean;
  showHeader?: boolean;
  onSort?: (key: string | null, direction: SortDirection) => void;
  onPrefetch?: (key: string | null, direction: SortDirection) => void;
  onColumnResize?: (key: string, widthPx: number) => void;
  onColumnSettings?: (anchor: HTMLElement) => void;
  /** @default true */
  enableEllipsisTooltip?: boolean;
  /** @default 3000 */
  ellipsisTooltipDelay?: number;
  class?: string;
  // Runtime options of the virtual table.
  active?: Accessor<boolean>;
  installColumnLayout?: boolean;
  installEllipsisTooltip?: boolean;
  dataOffset?: number;
  dataLength?: number;
  rowIndexOffset?: number;
  finalRowIndex?: number;
  onAccordionHeight?: (rowIndex: number, heightPx: number) => void;
  renderHeader?: boolean;
  renderBody?: boolean;
  fixedRowHeight?: number;
  loading?: Accessor<boolean>;
  showStateBody?: Accessor<boolean>;
  setTableRef?: (table: HTMLTableElement) => void;
  /** Extra attributes of the table element (the virtual table sets aria-rowcount). */
  ariaRowCount?: number;
  /** Receives the class of the column layout rule, for bodies laid out apart. */
  onLayoutClass?: (className: string) => void;
  /** Bodies placed after the rows (the virtual table's canvas and chunks). */
  extraBodies?: JSX.Element;
}

function dataLength(data: unknown): number {
  if (data === null || data === undefined) return 0;
  return (data as { length?: number }).length ?? 0;
}

/** The toolkit's grid table: plain DOM rows cloned from one template, sortable and resizable headers. */
export function Table<T, D = readonly T[]>(props: TableProps<T, D>): JSX.Element {
  const messages = useMessages();
  const tooltip = createTextTooltipController();
  const schema = createMemo(() => prepareSchema(props.columns, props.columnsDisplayProps));
  const [sort, setSort] = createSignal<SortState>({ key: null, direction: "none" });
  const [measured, setMeasured] = createSignal<readonly number[] | null>(null);
  const headers: HTMLElement[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let table!: HTMLTableElement;
  const active = (): boolean => (props.active ? props.active() : true);

  const reader = (): TableDataReader<D, T> =>
    props.dataReader ?? (defaultArrayReader as unknown as TableDataReader<D, T>);
  const body = new TableBody<D, T>(untrack(schema).template, untrack(schema).renderers, {
    reader: untrack(reader),
    active,
    rowKey: props.rowKey,
    rowHeading: props.rowHeading,
    accordion: props.accordion,
    onAccordionHeight: props.onAccordionHeight,
  });
  if (props.fixedRowHeight !== undefined) body.element.classList.add(styles.fixedRows ?? "");

  createEffect(
    on(schema, (next, previous) => {
      if (previous === undefined) return;
      body.replan(next.template, next.renderers);
      setMeasured(null);
    }),
  );
  createEffect(() => {
    schema();
    const data = props.data;
    if (props.renderBody === false) return;
    if (data === null) return body.clear();
    const offset = props.dataOffset ?? 0;
    const length = props.dataLength ?? Math.max(0, dataLength(data) - offset);
    const rowIndexOffset = props.rowIndexOffset ?? offset;
    untrack(() =>
      body.show({
        data,
        offset,
        length,
        rowIndexOffset,
        finalRowIndex: props.finalRowIndex ?? rowIndexOffset + length - 1,
      }),
    );
  });

  const remPx = remToPx();
  const template = createMemo(() => columnTemplate(props.columnsDisplayProps, remPx()));
  if (props.installColumnLayout !== false) {
    const rule = acquireLayoutRule();
    createEffect(() => {
      const widths = measured();
      rule.set(widths ? widths.map((w) => `${w}px`).join(" ") : template().text);
    });
    onCleanup(() => {
      try {
        rule.release();
      } catch (error) {
        cleanupErrors.push(new Error("Table layout cleanup failed.", { cause: error }));
      }
    });
    queueMicrotask(() => table?.classList.add(rule.className));
    props.onLayoutClass?.(rule.className);
  }

  const resizer = createColumnResizer({
    headers: () => headers.filter(Boolean),
    bounds: (index) => {
      const key = props.columnsDisplayProps[index]?.key;
      const column = key === undefined ? undefined : props.columns[key];
      return { minWidth: column?.minWidth, maxWidth: column?.maxWidth };
    },
    apply: setMeasured,
    current: measured,
    commit: (index, width) => {
      const key = props.columnsDisplayProps[index]?.key;
      if (key !== undefined) props.onColumnResize?.(key, width);
    },
  });

  const requestSort = (key: string): void => {
    const { state, request } = nextSort(sort(), key);
    setSort(state);
    props.onSort?.(request.key, request.direction);
    if (state.direction === "ascending" && props.onPrefetch) {
      const timer = setTimeout(() => {
        timers.delete(timer);
        props.onPrefetch?.(key, "descending");
      }, PREFETCH_NEXT_SORT_MS);
      timers.add(timer);
    }
  };
  const prefetchSort = (key: string): void => {
    const { request } = nextSort(sort(), key);
    props.onPrefetch?.(request.key, request.direction);
  };

  const cleanupErrors: unknown[] = [];
  let releaseTooltip: (() => void) | undefined;
  onCleanup(() => {
    resizer.dispose();
    for (const timer of timers) clearTimeout(timer);
    releaseTooltip?.();
    cleanupErrors.push(...body.dispose());
    const errors = cleanupErrors.splice(0);
    throwCollected(errors, "Table cleanup failed.");
  });

  const setTable = (element: HTMLTableElement): void => {
    table = element;
    props.setTableRef?.(element);
    if (tooltip && props.enableEllipsisTooltip !== false && props.installEllipsisTooltip !== false)
      releaseTooltip = installEllipsisTooltip({
        table: element,
        controller: tooltip,
        delay: () => ellipsisDelay(props.ellipsisTooltipDelay),
        eligible: (cell) => {
          const index = [...(cell.parentElement?.children ?? [])]
            .filter((c) => c.tagName === "TD")
            .indexOf(cell);
          const key = props.columnsDisplayProps[index]?.key;
          return key !== undefined && props.columns[key]?.ellipsisTooltip !== false;
        },
      });
  };

  const visibleColumns = (): number => Math.max(1, props.columnsDisplayProps.filter((d) => !d.hidden).length);
  const lastVisible = (): number => props.columnsDisplayProps.findLastIndex((d) => !d.hidden);

  return (
    <div
      class={classNames(styles.outer, props.class)}
      style={{ "contain-intrinsic-inline-size": `${template().minWidthPx}px` }}
    >
      <div class={styles.inner} style={{ "min-width": `${template().minWidthPx}px` }}>
        <table
          ref={setTable}
          class={classNames(styles.table, props.sticky && styles.sticky)}
          aria-rowcount={props.ariaRowCount}
          style={
            props.fixedRowHeight !== undefined
              ? { "--table-row-height": `${props.fixedRowHeight}px` }
              : undefined
          }
        >
          <Show when={props.renderHeader !== false && props.showHeader !== false}>
            <thead class={styles.head}>
              <tr class={styles.row} aria-rowindex={1}>
                <For each={props.columnsDisplayProps}>
                  {(entry, index) => {
                    const column = () => props.columns[entry.key];
                    const sortable = () => column()?.sortable === true;
                    const sorted = () => sort().key === entry.key && sort().direction !== "none";
                    const settings = () => props.onColumnSettings !== undefined && index() === lastVisible();
                    return (
                      <th
                        ref={(element) => (headers[index()] = element)}
                        scope="col"
                        hidden={entry.hidden}
                        class={classNames(
                          styles.headerCell,
                          sortable() && styles.sortable,
                          settings() && styles.withSettings,
                          column()?.align === "center" && styles.alignCenter,
                          column()?.align === "right" && styles.alignRight,
                        )}
                        tabIndex={sortable() ? 0 : undefined}
                        aria-sort={
                          sorted() ? (sort().direction as SortDirection) : sortable() ? "none" : undefined
                        }
                        on:click={() => sortable() && requestSort(entry.key)}
                        on:keydown={(event) => {
                          if (event.key === "Enter" && sortable() && event.target === event.currentTarget) {
                            event.preventDefault();
                            requestSort(entry.key);
                          }
                        }}
                        onPointerEnter={() => sortable() && prefetchSort(entry.key)}
                      >
                        <span class={styles.headerText}>{column()?.title}</span>
                        <Show when={sortable()}>
                          <span
                            class={classNames(
                              "material-symbols-outlined",
                              styles.sortArrow,
                              sorted() && styles.sortArrowShown,
                              sorted() && sort().direction === "descending" && styles.sortArrowDown,
                            )}
                            aria-hidden="true"
                          >
                            arrow_upward
                          </span>
                        </Show>
                        <Show when={settings()}>
                          <IconButton
                            class={styles.settingsButton}
                            icon="more_vert"
                            variant="link"
                            color="text"
                            size="compact"
                            aria-label={messages.accessibility.columnSettings}
                            onClick={(event) => {
                              event.stopPropagation();
                              props.onColumnSettings?.(event.currentTarget as HTMLElement);
                            }}
                          />
                        </Show>
                        <Show when={column()?.resizable}>
                          <button
                            type="button"
                            class={styles.resizeHandle}
                            aria-label={`${messages.accessibility.resizeColumn}: ${column()?.title ?? ""}`}
                            on:click={(event) => event.stopPropagation()}
                            on:pointerdown={(event) => resizer.pointerDown(index(), event)}
                            on:keydown={(event) => {
                              event.stopPropagation();
                              resizer.keyDown(index(), event);
                            }}
                          />
                        </Show>
                      </th>
                    );
                  }}
                </For>
              </tr>
            </thead>
          </Show>
          <Show when={props.renderBody !== false}>{body.element}</Show>
          {props.extraBodies}
          <TableStateBody
            columns={visibleColumns()}
            loading={props.loading ? props.loading() : props.data === null}
            shown={
              props.showStateBody
                ? props.showStateBody()
                : props.data === null || dataLength(props.data) === 0
            }
          />
        </table>
      </div>
    </div>
  );
}
