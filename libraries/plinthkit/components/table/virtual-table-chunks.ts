import type { ReadonlyList } from "../../utils/readonly-list";
import styles from "./VirtualTable.module.css";
import { TableBody, type TableBodyOptions } from "./table-body";
import type { ColumnRenderer } from "./table-column";
import {
  chunkFirstRow,
  chunkRowCount,
  type ExtraHeights,
  type VirtualGeometry,
  type VirtualTableSource,
} from "./virtual-table-layout";

type Status = "loading" | "ready" | "failed";

export interface DataPage<T> {
  readonly index: number;
  readonly firstRow: number;
  readonly rowCount: number;
  status: Status;
  rows: ReadonlyList<T> | undefined;
  readonly waiting: Set<Chunk<T>>;
  readonly controller: AbortController;
}

export interface Chunk<T> {
  readonly index: number;
  readonly page: number;
  readonly firstRow: number;
  readonly rowCount: number;
  status: Status;
  readonly placeholder: HTMLTableSectionElement;
  body: TableBody<ReadonlyList<T>, T> | undefined;
}

export interface ChunkStoreOptions<T> {
  readonly renderers: () => { template: HTMLTableRowElement; renderers: readonly ColumnRenderer<T>[] };
  readonly bodyOptions: () => TableBodyOptions<ReadonlyList<T>, T>;
  readonly layoutClass: () => string;
  readonly onPageReady: () => void;
  readonly onPageError: (error: unknown, index: number) => void;
}

/** Data pages, chunk records and the pool of rendered chunk bodies of one virtual table. */
export class ChunkStore<T> {
  readonly pages = new Map<number, DataPage<T>>();
  readonly chunks = new Map<number, Chunk<T>>();
  readonly pool: TableBody<ReadonlyList<T>, T>[] = [];
  readonly #options: ChunkStoreOptions<T>;
  #generation = 0;

  constructor(options: ChunkStoreOptions<T>) {
    this.#options = options;
  }

  /** Forgets everything; late results of the earlier state are ignored. */
  reset(keepBodies = false): unknown[] {
    this.#generation++;
    for (const page of this.pages.values()) page.controller.abort();
    this.pages.clear();
    const errors: unknown[] = [];
    for (const chunk of this.chunks.values()) {
      chunk.placeholder.remove();
      if (chunk.body) this.pool.push(chunk.body);
    }
    this.chunks.clear();
    if (keepBodies) for (const body of this.pool) this.#hide(body);
    else for (const body of this.pool.splice(0)) errors.push(...body.dispose());
    return errors;
  }

  seed(source: VirtualTableSource<T>, g: VirtualGeometry): void {
    const page = this.#makePage(0, g);
    page.status = "ready";
    page.rows = source.initialPage.rows;
  }

  #makePage(index: number, g: VirtualGeometry): DataPage<T> {
    const firstRow = index * g.pageSize;
    const page: DataPage<T> = {
      index,
      firstRow,
      rowCount: Math.min(g.pageSize, g.total - firstRow),
      status: "loading",
      rows: undefined,
      waiting: new Set(),
      controller: new AbortController(),
    };
    this.pages.set(index, page);
    return page;
  }

  requestPage(index: number, source: VirtualTableSource<T>, g: VirtualGeometry): DataPage<T> {
    const existing = this.pages.get(index);
    if (existing) return existing;
    const page = this.#makePage(index, g);
    const generation = this.#generation;
    const settle = (rows: ReadonlyList<T>): void => {
      if (generation !== this.#generation || this.pages.get(index) !== page) return;
      if (rows.length !== page.rowCount)
        return fail(
          new RangeError(
            `VirtualTable data page ${index} returned ${rows.length} rows; expected ${page.rowCount}.`,
          ),
        );
      page.status = "ready";
      page.rows = rows;
      for (const chunk of page.waiting) chunk.status = "ready";
      page.waiting.clear();
      this.#options.onPageReady();
    };
    const fail = (error: unknown): void => {
      if (generation !== this.#generation || this.pages.get(index) !== page || page.controller.signal.aborted)
        return;
      page.status = "failed";
      for (const chunk of page.waiting) chunk.status = "failed";
      page.waiting.clear();
      this.#options.onPageError(error, index);
    };
    try {
      const result = source.loadPage(index, page.controller.signal);
      if (result && typeof (result as Promise<unknown>).then === "function")
        (result as Promise<ReadonlyList<T>>).then(settle, fail);
      else settle(result as ReadonlyList<T>);
    } catch (error) {
      fail(error);
    }
    return page;
  }

  chunk(index: number, source: VirtualTableSource<T>, g: VirtualGeometry): Chunk<T> {
    const existing = this.chunks.get(index);
    if (existing) return existing;
    const firstRow = chunkFirstRow(g, index);
    const placeholder = document.createElement("tbody");
    placeholder.className = `${styles.chunk} ${styles.placeholder}`;
    placeholder.setAttribute("aria-hidden", "true");
    const row = placeholder.appendChild(document.createElement("tr"));
    row.appendChild(document.createElement("td")).className = styles.shimmer ?? "";
    const chunk: Chunk<T> = {
      index,
      page: Math.floor(firstRow / g.pageSize),
      firstRow,
      rowCount: chunkRowCount(g, index),
      status: "loading",
      placeholder,
      body: undefined,
    };
    this.chunks.set(index, chunk);
    const page = this.requestPage(chunk.page, source, g);
    if (page.status === "loading") page.waiting.add(chunk);
    else chunk.status = page.status;
    return chunk;
  }

  /** Drops chunks outside [first, last], giving their bodies back to the pool. */
  dropChunksOutside(first: number, last: number): void {
    for (const [index, chunk] of this.chunks) {
      if (index >= first && index <= last) continue;
      chunk.placeholder.remove();
      if (chunk.body) this.#release(chunk.body);
      this.pages.get(chunk.page)?.waiting.delete(chunk);
      this.chunks.delete(index);
    }
  }

  evictPagesOutside(first: number, last: number): void {
    for (const [index, page] of this.pages) {
      if (index === 0 || (index >= first && index <= last)) continue;
      page.controller.abort();
      this.pages.delete(index);
    }
  }

  #release(body: TableBody<ReadonlyList<T>, T>): void {
    this.#hide(body);
    this.pool.push(body);
  }

  #hide(body: TableBody<ReadonlyList<T>, T>): void {
    body.clear();
    body.element.style.visibility = "hidden";
    body.element.setAttribute("aria-hidden", "true");
  }

  /** Gives a ready chunk its rendered body, from the pool or new. */
  render(
    chunk: Chunk<T>,
    g: VirtualGeometry,
    extra: ExtraHeights,
    pageStart: number,
  ): HTMLTableSectionElement {
    const height =
      chunk.rowCount * g.rowHeight + extra.between(chunk.firstRow, chunk.firstRow + chunk.rowCount);
    const offset = extra.offsetOf(chunk.firstRow, pageStart, g.rowHeight);
    if (chunk.status !== "ready") {
      Object.assign(chunk.placeholder.style, { transform: `translateY(${offset}px)`, height: `${height}px` });
      return chunk.placeholder;
    }
    if (!chunk.body) {
      try {
        chunk.body = this.#bodyFor(chunk, g);
      } catch (error) {
        // It keeps its placeholder, like a chunk whose page failed, instead of failing on every pass.
        chunk.status = "failed";
        Object.assign(chunk.placeholder.style, {
          transform: `translateY(${offset}px)`,
          height: `${height}px`,
        });
        throw error;
      }
    }
    chunk.placeholder.remove();
    const element = chunk.body.element;
    element.className = `${styles.chunk} ${this.#options.layoutClass()}`;
    Object.assign(element.style, { transform: `translateY(${offset}px)`, height: `${height}px` });
    return element;
  }

  /** A pooled body rebound to the chunk's rows, or a new one; a body that fails is cleaned up at once. */
  #bodyFor(chunk: Chunk<T>, g: VirtualGeometry): TableBody<ReadonlyList<T>, T> {
    const pooled = this.pool.pop();
    // A focused element inside a body that now shows other rows would mislead.
    if (pooled?.element.contains(document.activeElement) && document.activeElement instanceof HTMLElement)
      document.activeElement.blur();
    let body = pooled;
    try {
      if (!body) {
        const { template, renderers } = this.#options.renderers();
        body = new TableBody(template, renderers, this.#options.bodyOptions());
      }
      body.element.style.visibility = "";
      body.element.removeAttribute("aria-hidden");
      body.show({
        data: this.pages.get(chunk.page)?.rows ?? [],
        offset: chunk.firstRow - chunk.page * g.pageSize,
        length: chunk.rowCount,
        rowIndexOffset: chunk.firstRow,
        finalRowIndex: g.total - 1,
      });
      return body;
    } catch (error) {
      const failure = new Error("VirtualTable could not construct its detached row chunk.", { cause: error });
      const cleanup = body?.dispose() ?? [];
      if (cleanup.length === 0) throw failure;
      throw new AggregateError([failure, ...cleanup], "VirtualTable chunk construction and cleanup failed.", {
        cause: error,
      });
    }
  }
}
