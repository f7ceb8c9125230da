import { releaseDecodedText } from "@vantrel/flatweave";
import { segmentedView, sliceView, type RowBatch, type RowList } from "./table-page-views";

/** The part of a table stream the reader uses: an async iterator of batches that can be cancelled. */
export interface TableRowStream<T> {
  next(): Promise<IteratorResult<RowBatch<T>>>;
  cancel(): Promise<void>;
}

export interface OpenedTableStream<T> {
  readonly initial: { readonly rows: RowBatch<T>; readonly total: number };
  readonly stream: TableRowStream<T>;
}

type Waiter<T> = { resolve(page: RowList<T>): void; reject(error: unknown): void };

export function abortError(message: string): DOMException {
  return new DOMException(message, "AbortError");
}

export const PAGE_ABORTED_MESSAGE = "The table page request was aborted";
export const NO_CONSUMER_MESSAGE = "The table stream no longer has a consumer";

function asList<T>(batch: RowBatch<T>): RowList<T> {
  return typeof batch[Symbol.iterator] === "function"
    ? (batch as RowList<T>)
    : sliceView(batch, 0, batch.length);
}

/** Turns a table stream into fixed-size pages that can be asked for in any order. */
export class TableStreamReader<T> {
  readonly total: number;
  readonly pageSize: number;
  readonly pageCount: number;
  readonly initialRows: RowList<T>;
  readonly completion: Promise<void>;
  readonly path: string;
  readonly #stream: TableRowStream<T>;
  readonly #pages: (RowList<T> | undefined)[];
  readonly #chunks: RowList<T>[] = [];
  readonly #subscribers = new Set<(batch: RowList<T>) => void>();
  readonly #waiters = new Map<number, Set<Waiter<T>>>();
  #received: number;
  #pieces: RowList<T>[] = [];
  #consumers = 0;
  #started = false;
  #finished = false;
  #cancelled = false;
  #failure: unknown = undefined;
  #failed = false;
  #settle!: { resolve(): void; reject(error: unknown): void };

  constructor(opened: OpenedTableStream<T>, path: string) {
    const { rows, total } = opened.initial;
    if (!Number.isSafeInteger(total) || total < 0)
      throw new RangeError(`Table stream returned invalid row count ${total}`);
    if (rows.length > total)
      throw new RangeError(`Table stream returned ${rows.length} initial rows for a ${total}-row result`);
    if (total > 0 && rows.length === 0)
      throw new RangeError("A non-empty table stream returned an empty first chunk");
    this.path = path;
    this.total = total;
    this.#stream = opened.stream;
    this.initialRows = asList(rows);
    this.pageSize = total > rows.length ? rows.length : Math.max(rows.length, 1);
    this.pageCount = Math.max(1, Math.ceil(total / this.pageSize));
    this.#pages = new Array<RowList<T> | undefined>(this.pageCount);
    this.#pages[0] = this.initialRows;
    this.#chunks.push(this.initialRows);
    this.#received = rows.length;
    this.completion = new Promise<void>((resolve, reject) => (this.#settle = { resolve, reject }));
    this.completion.catch(() => undefined);
  }

  get finished(): boolean {
    return this.#finished;
  }

  /** True once the reader failed or was cancelled: its rows stop short of the result. */
  get failed(): boolean {
    return this.#failed;
  }

  /** Begins reading the stream; false when already started or finished. */
  start(): boolean {
    if (this.#started || this.#finished) return false;
    this.#started = true;
    void this.#read();
    return true;
  }

  /** Registers a consumer; the release cancels the stream when the last one leaves early. */
  acquire(): () => boolean {
    this.#consumers++;
    let released = false;
    return () => {
      if (released) return false;
      released = true;
      this.#consumers--;
      if (this.#consumers > 0 || this.#finished) return false;
      return this.cancel(abortError(NO_CONSUMER_MESSAGE));
    };
  }

  /** Calls `listener` with every batch so far, then with each new one. */
  subscribeRows(listener: (batch: RowList<T>) => void): () => void {
    for (const chunk of this.#chunks) {
      listener(chunk);
      releaseDecodedText(chunk);
    }
    this.#subscribers.add(listener);
    return () => void this.#subscribers.delete(listener);
  }

  loadPage(index: number, signal?: AbortSignal): RowList<T> | Promise<RowList<T>> {
    if (signal?.aborted) return Promise.reject(abortError(PAGE_ABORTED_MESSAGE));
    if (!Number.isInteger(index) || index < 0)
      return Promise.reject(new RangeError(`Invalid table page index ${index}`));
    if (index === 0) return this.initialRows;
    if (index >= this.pageCount)
      return Promise.reject(new RangeError(`Table page ${index} is outside the result`));
    const page = this.#pages[index];
    if (page) return page;
    if (this.#failed) return Promise.reject(this.#failure);
    if (this.#finished) return Promise.reject(new Error(`Table stream ended before page ${index}`));
    return new Promise<RowList<T>>((resolve, reject) => {
      let waiters = this.#waiters.get(index);
      if (!waiters) this.#waiters.set(index, (waiters = new Set()));
      const onAbort = (): void => {
        waiters.delete(waiter);
        reject(abortError(PAGE_ABORTED_MESSAGE));
      };
      const waiter: Waiter<T> = {
        resolve: (rows) => {
          signal?.removeEventListener("abort", onAbort);
          resolve(rows);
        },
        reject: (error) => {
          signal?.removeEventListener("abort", onAbort);
          reject(error);
        },
      };
      waiters.add(waiter);
      signal?.addEventListener("abort", onAbort, { once: true });
    });
  }

  /** Stops the reader with `reason`; false when it had already finished. */
  cancel(reason: unknown): boolean {
    if (this.#finished) return false;
    this.#cancelled = true;
    this.#finished = true;
    this.#failure = reason;
    this.#failed = true;
    this.#settle.resolve();
    this.#rejectWaiters(reason);
    this.#stream.cancel().catch(() => undefined);
    return true;
  }

  async #read(): Promise<void> {
    try {
      for (;;) {
        const item = await this.#stream.next();
        if (this.#cancelled) return;
        if (item.done) break;
        this.#accept(item.value);
      }
      if (this.#received !== this.total)
        throw new RangeError(`Table stream ended after ${this.#received} of ${this.total} rows`);
      this.#finished = true;
      this.#settle.resolve();
    } catch (error) {
      if (this.#cancelled) return;
      this.#fail(error);
    }
  }

  #accept(batch: RowBatch<T>): void {
    if (batch.length === 0) throw new RangeError("Table stream returned an empty non-initial chunk");
    if (this.#received + batch.length > this.total)
      throw new RangeError("Table stream returned more rows than its initial count");
    const whole = asList(batch);
    let taken = 0;
    while (taken < batch.length) {
      const page = Math.floor(this.#received / this.pageSize);
      const pageLength = Math.min(this.pageSize, this.total - page * this.pageSize);
      const offset = this.#received - page * this.pageSize;
      const count = Math.min(pageLength - offset, batch.length - taken);
      const piece = taken === 0 && count === batch.length ? whole : sliceView(batch, taken, count);
      this.#pieces.push(piece);
      taken += count;
      this.#received += count;
      if (offset + count === pageLength) {
        const pieces = this.#pieces;
        this.#pieces = [];
        this.#store(page, pieces.length === 1 && pieces[0] ? pieces[0] : segmentedView(pieces));
      }
    }
    this.#chunks.push(whole);
    for (const listener of [...this.#subscribers]) listener(whole);
    // Kept batches keep their bytes only; a page's texts are decoded again when it is shown.
    releaseDecodedText(batch);
  }

  #store(index: number, page: RowList<T>): void {
    if (index >= this.pageCount || this.#pages[index] !== undefined)
      throw new RangeError(`Table stream returned duplicate or excess page ${index}`);
    this.#pages[index] = page;
    const waiters = this.#waiters.get(index);
    this.#waiters.delete(index);
    for (const waiter of waiters ?? []) waiter.resolve(page);
  }

  #fail(error: unknown): void {
    this.#finished = true;
    this.#failed = true;
    this.#failure = error;
    this.#rejectWaiters(error);
    this.#stream.cancel().catch(() => undefined);
    this.#settle.reject(error);
  }

  #rejectWaiters(error: unknown): void {
    const all = [...this.#waiters.entries()];
    this.#waiters.clear();
    for (const [, waiters] of all) for (const waiter of waiters) waiter.reject(error);
  }
}
