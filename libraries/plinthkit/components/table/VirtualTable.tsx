import {
  createEffect,
  createMemo,
  createSignal,
  on,
  onCleanup,
  Show,
  splitProps,
  untrack,
  type JSX,
} from "solid-js";
import { useScrollViewport } from "../layout/ScrollViewportContext";
import { useIsMounted } from "../../utils/KeepAlive";
import { remToPx } from "../../utils/remToPx";
import type { ReadonlyList } from "../../utils/readonly-list";
import { Pagination } from "./Pagination";
import { Table, type TableProps } from "./Table";
import { throwCollected } from "../../utils/collect-errors";
import { createReadonlyListReader, type TableDataReader } from "./table-data-reader";
import { prepareSchema } from "./table-schema";
import styles from "./VirtualTable.module.css";
import { ChunkStore } from "./virtual-table-chunks";
import {
  checkSource,
  chunkOfRow,
  chunkWindow,
  DEFAULT_MAX_SCROLL_HEIGHT_PX,
  DEFAULT_ROW_HEIGHT_REM,
  defaultChunkSize,
  displayPageRows,
  ExtraHeights,
  maxChunksSpanned,
  virtualGeometry,
  type VirtualTableSource,
} from "./virtual-table-layout";

export interface VirtualTableProps<T> extends Omit<TableProps<T, ReadonlyList<T>>, "data" | "loading"> {
  source: VirtualTableSource<T>;
  /** Hides the rows while true. */
  loading?: boolean;
  /** @default 3 */
  rowHeightRem?: number;
  chunkSize?: number;
  overscanPx?: number;
  /** @default 33,000,000 */
  maxScrollHeightPx?: number;
  displayPage?: number;
  /** @default 0 */
  defaultDisplayPage?: number;
  onDisplayPageChange?: (page: number) => void;
  onPageLoadError?: (error: unknown, pageIndex: number) => void;
  scrollViewport?: HTMLElement;
}

function scrollableAncestor(element: HTMLElement): HTMLElement | undefined {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return undefined;
}

function raiseLater(error: unknown): void {
  setTimeout(() => {
    throw error;
  });
}

/** A table of any size: only the chunks of rows near the viewport exist, over a spacer canvas. */
export function VirtualTable<T>(props: VirtualTableProps<T>): JSX.Element {
  const [own, tableProps] = splitProps(props, [
    "source",
    "loading",
    "rowHeightRem",
    "chunkSize",
    "overscanPx",
    "maxScrollHeightPx",
    "displayPage",
    "defaultDisplayPage",
    "onDisplayPageChange",
    "onPageLoadError",
    "scrollViewport",
    "dataReader",
  ]);
  const contextViewport = useScrollViewport;
  const contextElement = contextViewport();
  const mounted = useIsMounted();
  const remPx = remToPx();
  const initialDefaultChunk = defaultChunkSize(untrack(() => props.columnsDisplayProps.length));
  const [internalPage, setInternalPage] = createSignal(untrack(() => own.defaultDisplayPage ?? 0));
  const [layoutClass, setLayoutClass] = createSignal("");
  const [canvasHeight, setCanvasHeight] = createSignal(0);
  const extra = new ExtraHeights();
  const listReader = createReadonlyListReader<T>();
  let table: HTMLTableElement | undefined;
  let canvas: HTMLTableSectionElement | undefined;
  let tableOffset = 0;
  let window_: { first: number; last: number } | undefined;
  let reconcileQueued = false;
  let resizeFrame = 0;
  let scrollFrame = 0;
  let lastScroll = Number.NaN;

  const geometry = createMemo(() => {
    const source = own.source;
    checkSource(source);
    return virtualGeometry({
      total: source.initialPage.count,
      pageSize: source.pageSize,
      rowHeight: (own.rowHeightRem ?? DEFAULT_ROW_HEIGHT_REM) * remPx(),
      chunkSize: own.chunkSize,
      defaultChunkSize: initialDefaultChunk,
      maxScrollHeightPx: own.maxScrollHeightPx ?? DEFAULT_MAX_SCROLL_HEIGHT_PX,
    });
  });
  const pageCount = (): number => geometry().displayPageCount;
  const page = (): number => {
    const requested = own.displayPage ?? internalPage();
    return Math.min(Math.max(0, Math.floor(Number.isFinite(requested) ? requested : 0)), pageCount() - 1);
  };
  const pageRows = (): { start: number; end: number } => displayPageRows(geometry(), page());
  const schema = createMemo(() => prepareSchema(props.columns, props.columnsDisplayProps));
  const reader = (): TableDataReader<ReadonlyList<T>, T> => own.dataReader ?? listReader;

  const store = new ChunkStore<T>({
    renderers: () => untrack(schema),
    bodyOptions: () => ({
      reader: untrack(reader),
      active: () => mounted() && !own.loading && (props.active ? props.active() : true),
      rowKey: props.rowKey,
      rowHeading: props.rowHeading,
      accordion: props.accordion,
      onAccordionHeight: (row, height) => accordionHeight(row, height),
    }),
    layoutClass,
    onPageReady: () => queueReconcile(),
    onPageError: (error, index) => {
      const handler = own.onPageLoadError;
      if (!handler) return raiseLater(error);
      try {
        handler(error, index);
      } catch (failure) {
        raiseLater(new AggregateError([error, failure], "VirtualTable page error handler failed."));
      }
    },
  });

  const updateCanvas = (): void => {
    const { start, end } = pageRows();
    setCanvasHeight((end - start) * geometry().rowHeight + extra.between(start, end));
  };

  const scrollElement = (): HTMLElement | undefined =>
    own.scrollViewport ??
    contextElement ??
    contextViewport() ??
    (table ? scrollableAncestor(table) : undefined);
  const scrollTop = (): number => scrollElement()?.scrollTop ?? window.scrollY;
  const viewportHeight = (): number => scrollElement()?.clientHeight ?? window.innerHeight;

  const measure = (): void => {
    // A hidden canvas (while loading) has no offset to read; it is measured again once it shows.
    if (!table || !canvas || canvas.hidden) return;
    const scroller = scrollElement();
    const base = scroller ? scroller.getBoundingClientRect().top - scroller.scrollTop : -window.scrollY;
    tableOffset = canvas.getBoundingClientRect().top - base;
    table.style.setProperty("--virtual-table-canvas-top", `${canvas.offsetTop}px`);
  };

  const place = (): void => {
    if (!mounted() || !table) return;
    const g = untrack(geometry);
    const { start, end } = untrack(pageRows);
    const height = untrack(canvasHeight);
    const position = scrollTop() - tableOffset;
    const top = Math.min(Math.max(position, 0), height);
    const bottom = Math.min(Math.max(position + viewportHeight(), top), height);
    const count = end - start;
    const firstVisible = extra.rowAt(top, start, count, g.rowHeight);
    const lastVisible = extra.rowAt(Math.max(top, bottom - 1), start, count, g.rowHeight);
    const overscan = own.overscanPx;
    let next: { first: number; last: number };
    if (count === 0) next = { first: 0, last: -1 };
    else if (overscan !== undefined) {
      const from = extra.rowAt(Math.max(0, top - overscan), start, count, g.rowHeight);
      const to = extra.rowAt(Math.min(height, bottom + overscan), start, count, g.rowHeight);
      next = { first: chunkOfRow(g, from), last: chunkOfRow(g, to) };
    } else {
      const spanned = extra.empty
        ? maxChunksSpanned(g, Math.ceil((bottom - top) / g.rowHeight) + 1)
        : chunkOfRow(g, lastVisible) - chunkOfRow(g, firstVisible) + 1;
      next = chunkWindow({
        g,
        pageStart: start,
        pageEnd: end,
        firstVisibleRow: firstVisible,
        lastVisibleRow: lastVisible,
        spanned,
      });
    }
    if (window_ && window_.first === next.first && window_.last === next.last) return;
    window_ = next;
    const source = untrack(() => own.source);
    for (let chunk = next.first; chunk <= next.last; chunk++) store.chunk(chunk, source, g);
    const d = overscan !== undefined ? 2 * overscan : 2 * viewportHeight();
    const fromRow = extra.rowAt(Math.max(0, top - d), start, count, g.rowHeight);
    const toRow = extra.rowAt(Math.min(height, bottom + d), start, count, g.rowHeight);
    const firstPage = Math.floor(fromRow / g.pageSize);
    const lastPage = Math.floor(toRow / g.pageSize);
    if (count > 0)
      for (let index = firstPage; index <= lastPage; index++) store.requestPage(index, source, g);
    queueReconcile();
    const windowFirstPage = Math.floor((store.chunks.get(next.first)?.firstRow ?? fromRow) / g.pageSize);
    const windowLastPage = Math.floor((store.chunks.get(next.last)?.firstRow ?? toRow) / g.pageSize);
    store.evictPagesOutside(Math.min(firstPage, windowFirstPage), Math.max(lastPage, windowLastPage));
  };

  const reconcile = (): void => {
    reconcileQueued = false;
    if (!window_ || !table || !canvas) return;
    store.dropChunksOutside(window_.first, window_.last);
    const g = untrack(geometry);
    const { start } = untrack(pageRows);
    let previous: Element = canvas;
    const failures: unknown[] = [];
    for (let index = window_.first; index <= window_.last; index++) {
      const chunk = store.chunks.get(index);
      if (!chunk) continue;
      let element: HTMLTableSectionElement = chunk.placeholder;
      try {
        element = store.render(chunk, g, extra, start);
      } catch (error) {
        failures.push(error);
      }
      if (previous.nextElementSibling !== element) previous.after(element);
      previous = element;
    }
    for (const body of store.pool) if (!body.element.isConnected) previous.after(body.element);
    // The other chunks are in place; the failures are raised once the pass is done.
    for (const failure of failures) raiseLater(failure);
  };
  const queueReconcile = (): void => {
    if (reconcileQueued) return;
    reconcileQueued = true;
    queueMicrotask(reconcile);
  };

  const accordionHeight = (row: number, height: number): void => {
    const g = untrack(geometry);
    const { start } = untrack(pageRows);
    const firstVisible = extra.rowAt(
      Math.max(0, scrollTop() - tableOffset),
      start,
      untrack(pageRows).end - start,
      g.rowHeight,
    );
    const change = extra.set(row, height);
    if (change === 0) return;
    updateCanvas();
    if (row < firstVisible) scrollElement()?.scrollBy(0, change);
    queueReconcile();
  };

  const reset = (keepBodies: boolean, failureMessage: string): void => {
    const errors = store.reset(keepBodies);
    extra.clear();
    window_ = undefined;
    if (untrack(page) === 0)
      store.seed(
        untrack(() => own.source),
        untrack(geometry),
      );
    updateCanvas();
    throwCollected(errors, failureMessage);
  };

  createEffect(() => {
    const loading = own.loading === true;
    if (table) table.toggleAttribute("data-virtual-loading", loading);
  });
  // The canvas shows again when loading ends: measure it then, as its offset read 0 while it was hidden.
  createEffect(
    on(
      () => own.loading === true,
      (loading) => {
        if (!loading && mounted()) untrack(() => (measure(), place()));
      },
      { defer: true },
    ),
  );

  let previousSource: VirtualTableSource<T> | undefined;
  createEffect(
    on(
      [() => own.source, geometry, page, () => geometry().rowsPerDisplayPage],
      ([source, g, current], before) => {
        const samePage = before && before[2] === current;
        const localInPlace =
          samePage &&
          current === 0 &&
          previousSource?.mode === "local" &&
          source.mode === "local" &&
          before[1].chunkSize === g.chunkSize;
        previousSource = source;
        reset(
          localInPlace === true,
          before && !samePage
            ? "VirtualTable display page cleanup failed."
            : "VirtualTable chunk cleanup failed.",
        );
        if (before && !samePage)
          requestAnimationFrame(() => {
            measure();
            const scroller = scrollElement();
            const target = tableOffset;
            if (scroller) scroller.scrollTop = target;
            else window.scrollTo(0, target);
          });
        place();
      },
    ),
  );
  createEffect(
    on(
      () => props.columnsDisplayProps,
      () => untrack(schema),
      { defer: true },
    ),
  );

  const onScroll = (): void => {
    const position = scrollTop();
    if (position === lastScroll) return;
    lastScroll = position;
    place();
  };
  const onResize = (): void => {
    if (resizeFrame) return;
    resizeFrame = requestAnimationFrame(() => {
      resizeFrame = 0;
      measure();
      window_ = undefined;
      place();
    });
  };
  let attached: HTMLElement | Window | undefined;
  let observer: ResizeObserver | undefined;
  const detach = (): void => {
    attached?.removeEventListener("scroll", onScroll);
    window.removeEventListener("resize", onResize);
    observer?.disconnect();
    attached = undefined;
  };
  createEffect(() => {
    if (!mounted()) return detach();
    queueMicrotask(() => {
      detach();
      const scroller = scrollElement();
      attached = scroller ?? window;
      attached.addEventListener("scroll", onScroll, { passive: true });
      window.addEventListener("resize", onResize);
      if (scroller && typeof ResizeObserver === "function") {
        observer = new ResizeObserver(onResize);
        observer.observe(scroller);
      }
      measure();
      window_ = undefined;
      place();
      if (!own.scrollViewport)
        scrollFrame = requestAnimationFrame(() => (measure(), (window_ = undefined), place()));
    });
  });

  onCleanup(() => {
    detach();
    cancelAnimationFrame(resizeFrame);
    cancelAnimationFrame(scrollFrame);
    throwCollected(store.reset(), "VirtualTable cleanup failed.");
  });

  const selectPage = (next: number): void => {
    const clamped = Math.min(Math.max(0, Math.floor(next)), pageCount() - 1);
    if (own.displayPage === undefined) setInternalPage(clamped);
    own.onDisplayPageChange?.(clamped);
  };

  return (
    <>
      <Table<T, ReadonlyList<T>>
        {...tableProps}
        data={[]}
        renderBody={false}
        fixedRowHeight={geometry().rowHeight}
        ariaRowCount={geometry().total + 1}
        loading={() => own.loading === true}
        showStateBody={() => own.loading === true || geometry().total === 0}
        onLayoutClass={setLayoutClass}
        setTableRef={(element) => {
          table = element;
          element.toggleAttribute("data-virtual-loading", own.loading === true);
          props.setTableRef?.(element);
        }}
        extraBodies={
          <tbody ref={(element) => (canvas = element)} hidden={own.loading === true} aria-hidden="true">
            <tr>
              <td class={styles.canvasCell} style={{ height: `${canvasHeight()}px` }} />
            </tr>
          </tbody>
        }
      />
      <Show when={pageCount() > 1}>
        <Pagination page={page()} pageCount={pageCount()} onChange={selectPage} sticky />
      </Show>
    </>
  );
}
