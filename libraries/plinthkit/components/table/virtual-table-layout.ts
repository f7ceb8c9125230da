import type { ReadonlyList } from "../../utils/readonly-list";

export const DEFAULT_MAX_SCROLL_HEIGHT_PX = 33_000_000;
export const DEFAULT_ROW_HEIGHT_REM = 3;

/** Where a virtual table's rows come from. */
export interface VirtualTableSource<T> {
  readonly initialPage: {
    readonly count: number;
    readonly rows: ReadonlyList<T> & { readonly length: number };
  };
  readonly pageSize: number;
  loadPage(index: number, signal: AbortSignal): ReadonlyList<T> | Promise<ReadonlyList<T>>;
  /** "local": every row is in the initial page. */
  readonly mode?: "local";
}

/** Floor of a finite value of at least 1, else the fallback. */
export function positiveIntegerOption(value: number | undefined, fallback: number): number {
  return value !== undefined && Number.isFinite(value) && value >= 1 ? Math.floor(value) : fallback;
}

export function isIndexInRange(index: number, count: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < count;
}

/** First item of a window of three blocks around the scroll offset. */
export function virtualListWindowStart(offset: number, count: number, block: number, height: number): number {
  if (!(count > 0) || !(block > 0) || !(height > 0) || !Number.isFinite(block) || !Number.isFinite(height))
    return 0;
  const o = Number.isFinite(offset) ? Math.max(0, offset) : 0;
  return Math.min(Math.max(0, Math.floor(o / height / block) - 1) * block, Math.max(0, count - 3 * block));
}

export function defaultChunkSize(displayColumns: number): number {
  return Math.min(16, Math.max(1, Math.floor(16 / Math.max(1, displayColumns))));
}

/** Checks a source against the table's rules; raises the configuration error that applies. */
export function checkSource<T>(source: VirtualTableSource<T>): void {
  const { count, rows } = source.initialPage;
  if (!Number.isInteger(count) || count < 0)
    throw new RangeError("VirtualTable source.initialPage.count must be a non-negative integer.");
  if (!Number.isInteger(source.pageSize) || source.pageSize < 1)
    throw new RangeError("VirtualTable source.pageSize must be a positive integer.");
  if (source.mode === "local" && (count !== rows.length || count > source.pageSize))
    throw new RangeError("VirtualTable local collections must supply every row in their initial data page.");
  const expected = Math.min(source.pageSize, count);
  if (rows.length !== expected)
    throw new RangeError(
      `VirtualTable initial data page returned ${rows.length} rows; expected ${expected}.`,
    );
}

export interface VirtualGeometry {
  readonly rowHeight: number;
  readonly pageSize: number;
  readonly chunkSize: number;
  readonly chunksPerPage: number;
  readonly rowsPerDisplayPage: number;
  readonly total: number;
  readonly displayPageCount: number;
}

export function virtualGeometry(options: {
  total: number;
  pageSize: number;
  rowHeight: number;
  chunkSize: number | undefined;
  defaultChunkSize: number;
  maxScrollHeightPx: number;
}): VirtualGeometry {
  const { total, pageSize, rowHeight } = options;
  if (!Number.isFinite(rowHeight) || rowHeight <= 0)
    throw new RangeError("VirtualTable rowHeightRem must be a positive finite number.");
  const chunkSize = options.chunkSize ?? Math.min(options.defaultChunkSize, pageSize);
  if (!Number.isInteger(chunkSize) || chunkSize < 1)
    throw new RangeError("VirtualTable chunkSize must be a positive integer.");
  if (chunkSize > pageSize) throw new RangeError("VirtualTable chunkSize cannot exceed source.pageSize.");
  if (pageSize * rowHeight > options.maxScrollHeightPx)
    throw new RangeError(
      "VirtualTable source.pageSize is too large for one browser-height display page. Reduce source.pageSize.",
    );
  const rowsPerDisplayPage = Math.max(
    pageSize,
    Math.floor(options.maxScrollHeightPx / rowHeight / pageSize) * pageSize,
  );
  return Object.freeze({
    rowHeight,
    pageSize,
    chunkSize,
    chunksPerPage: Math.ceil(pageSize / chunkSize),
    rowsPerDisplayPage,
    total,
    displayPageCount: Math.max(1, Math.ceil(total / rowsPerDisplayPage)),
  });
}

export function chunkOfRow(g: VirtualGeometry, row: number): number {
  return Math.floor(row / g.pageSize) * g.chunksPerPage + Math.floor((row % g.pageSize) / g.chunkSize);
}

export function chunkFirstRow(g: VirtualGeometry, chunk: number): number {
  return Math.floor(chunk / g.chunksPerPage) * g.pageSize + (chunk % g.chunksPerPage) * g.chunkSize;
}

export function chunkRowCount(g: VirtualGeometry, chunk: number): number {
  const first = chunkFirstRow(g, chunk);
  const pageEnd = Math.min(g.total, (Math.floor(first / g.pageSize) + 1) * g.pageSize);
  return Math.max(0, Math.min(g.chunkSize, pageEnd - first));
}

/** The largest number of chunks that `rows` consecutive rows can touch. */
export function maxChunksSpanned(g: VirtualGeometry, rows: number): number {
  if (rows <= 0) return 0;
  let most = 0;
  // The worst case starts at the last row of a chunk; every chunk start within a page is a candidate.
  for (let start = 0; start < g.pageSize; start += g.chunkSize) {
    const first = Math.max(0, start - 1);
    const last = first + rows - 1;
    most = Math.max(most, chunkOfRow(g, last) - chunkOfRow(g, first) + 1);
  }
  return most;
}

export function displayPageRows(g: VirtualGeometry, page: number): { start: number; end: number } {
  const start = page * g.rowsPerDisplayPage;
  return { start, end: Math.min(g.total, start + g.rowsPerDisplayPage) };
}

/** Extra heights of open accordion rows, sorted by row, with prefix sums. */
export class ExtraHeights {
  #rows: number[] = [];
  #heights: number[] = [];
  #prefix: number[] = [0];

  get empty(): boolean {
    return this.#rows.length === 0;
  }

  set(row: number, height: number): number {
    const at = this.#lowerBound(row);
    const previous = this.#rows[at] === row ? (this.#heights[at] ?? 0) : 0;
    if (this.#rows[at] === row) {
      if (height > 0) this.#heights[at] = height;
      else {
        this.#rows.splice(at, 1);
        this.#heights.splice(at, 1);
      }
    } else if (height > 0) {
      this.#rows.splice(at, 0, row);
      this.#heights.splice(at, 0, height);
    }
    this.#rebuild();
    return height - previous;
  }

  clear(): void {
    this.#rows = [];
    this.#heights = [];
    this.#prefix = [0];
  }

  dropFrom(row: number): void {
    const at = this.#lowerBound(row);
    this.#rows.length = at;
    this.#heights.length = at;
    this.#rebuild();
  }

  /** Sum of extra heights of rows in [from, to). */
  between(from: number, to: number): number {
    return (this.#prefix[this.#lowerBound(to)] ?? 0) - (this.#prefix[this.#lowerBound(from)] ?? 0);
  }

  offsetOf(row: number, start: number, rowHeight: number): number {
    return (row - start) * rowHeight + this.between(start, row);
  }

  /** The row at a canvas offset of a display page starting at `start` with `count` rows. */
  rowAt(offset: number, start: number, count: number, rowHeight: number): number {
    if (count <= 0) return start;
    if (this.empty) return start + Math.min(count - 1, Math.max(0, Math.floor(offset / rowHeight)));
    let low = 0;
    let high = count - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (this.offsetOf(start + middle, start, rowHeight) <= offset) low = middle;
      else high = middle - 1;
    }
    return start + low;
  }

  #lowerBound(row: number): number {
    let low = 0;
    let high = this.#rows.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if ((this.#rows[middle] ?? Infinity) < row) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  #rebuild(): void {
    this.#prefix = [0];
    for (const height of this.#heights) this.#prefix.push((this.#prefix.at(-1) ?? 0) + height);
  }
}

/** The chunks to keep around the visible rows, centred on them. */
export function chunkWindow(options: {
  g: VirtualGeometry;
  pageStart: number;
  pageEnd: number;
  firstVisibleRow: number;
  lastVisibleRow: number;
  spanned: number;
}): { first: number; last: number } {
  const { g, pageStart, pageEnd } = options;
  if (pageEnd <= pageStart) return { first: 0, last: -1 };
  const firstChunk = chunkOfRow(g, pageStart);
  const lastChunk = chunkOfRow(g, pageEnd - 1);
  const firstVisible = chunkOfRow(g, options.firstVisibleRow);
  const lastVisible = chunkOfRow(g, options.lastVisibleRow);
  const w = Math.min(lastChunk - firstChunk + 1, Math.max(2, options.spanned + 2));
  const start = Math.min(
    Math.max(Math.floor((firstVisible + lastVisible - w + 1) / 2), firstChunk),
    lastChunk - w + 1,
  );
  return { first: start, last: start + w - 1 };
}
