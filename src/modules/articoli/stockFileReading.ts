import type { StockCountRow } from "./LocationQuantitiesField";
import {
  INVALID_FILE_MESSAGE,
  packStockFileContext,
  type PackedStockFileContext,
  type StockFileContext,
  type StockFileResult,
} from "./stockFileReader";
import type { StockFileRequest } from "./stockFileWorker";

export const MAX_FILE_BYTES = 64 * 1024 * 1024;
export const FILE_TOO_LARGE_MESSAGE = "Il file supera i 64 MB.";

export type StockFileOutcome =
  { readonly ok: true; readonly rows: StockCountRow[] } | { readonly ok: false; readonly message: string };

/** The packed rows of one read, shared by its lines. */
interface PackedRows {
  readonly quantities: BigInt64Array;
  readonly oversized: ReadonlyMap<number, bigint>;
  readonly locations: StockFileContext["locations"];
}

/**
 * A line of a read file whose counts stay in the worker's packed array until the grid first shows or
 * sends them: a hundred thousand maps made at once would hold the page for a good part of a second.
 */
class PackedStockCountRow implements StockCountRow {
  readonly #rows: PackedRows;
  readonly #index: number;
  #quantities: ReadonlyMap<number, bigint> | undefined;

  constructor(
    readonly article_id: number,
    rows: PackedRows,
    index: number,
  ) {
    this.#rows = rows;
    this.#index = index;
  }

  /** Only the counts above 0: a missing count is 0, and most lines of a count hold few. */
  get quantities(): ReadonlyMap<number, bigint> {
    if (this.#quantities) return this.#quantities;
    const { quantities, oversized, locations } = this.#rows;
    const counts = new Map<number, bigint>();
    locations.forEach((location, l) => {
      const at = this.#index * locations.length + l;
      const count = oversized.get(at) ?? quantities[at] ?? 0n;
      if (count !== 0n) counts.set(location.id, count);
    });
    this.#quantities = counts;
    return counts;
  }
}

/** The grid's lines of the worker's packed rows, each with its counts above 0 by location id. */
export function rowsOfResult(
  result: Extract<StockFileResult, { ok: true }>,
  locations: StockFileContext["locations"],
): StockCountRow[] {
  const { articleIds, quantities } = result.rows;
  const packed: PackedRows = { quantities, oversized: new Map(result.rows.oversized), locations };
  const rows = new Array<StockCountRow>(articleIds.length);
  articleIds.forEach((id, r) => (rows[r] = new PackedStockCountRow(id, packed, r)));
  return rows;
}

// The same articles are packed once for every file read against them.
const packedContexts = new WeakMap<StockFileContext["articles"], PackedStockFileContext>();
function packedContext(context: StockFileContext): PackedStockFileContext {
  const known = packedContexts.get(context.articles);
  if (known && known.quantityScale === context.quantityScale && known.locations === context.locations)
    return known;
  const packed = packStockFileContext(context);
  packedContexts.set(context.articles, packed);
  return packed;
}

/** A chosen file being read off the page. */
export interface StockFileRead {
  /**
   * Maps the file's rows with what the reader needs, once the page has it (the first call counts); the
   * outcome follows. Aborting the read's signal ends its worker, and the outcome never settles then: a
   * dropped read shows nothing.
   */
  readonly mapRows: (context: StockFileContext) => Promise<StockFileOutcome>;
}

/**
 * Starts reading a chosen file in a worker of its own, so that the page keeps drawing. The sheet is read
 * at once, while the page may still be loading the locations and the articles that map its rows.
 */
export function startStockFileRead(file: File, signal: AbortSignal): StockFileRead {
  if (file.size > MAX_FILE_BYTES) {
    const tooLarge: StockFileOutcome = { ok: false, message: FILE_TOO_LARGE_MESSAGE };
    return { mapRows: () => Promise.resolve(tooLarge) };
  }
  // The worker starts loading its module while the file's bytes are read.
  const worker = new Worker(new URL("./stockFileWorker.ts", import.meta.url), { type: "module" });
  let locations: StockFileContext["locations"] = [];
  const end = (): void => worker.terminate();
  if (signal.aborted) end();
  else signal.addEventListener("abort", end, { once: true });
  let settle: (outcome: StockFileOutcome) => void = () => undefined;
  const outcome = new Promise<StockFileOutcome>((resolve) => {
    settle = (result) => {
      end();
      signal.removeEventListener("abort", end);
      if (!signal.aborted) resolve(result);
    };
  });
  worker.onmessage = (event: MessageEvent<StockFileResult>) => {
    const result = event.data;
    settle(result.ok ? { ok: true, rows: rowsOfResult(result, locations) } : result);
  };
  // A worker that fails to start or crashes gives no message of its own to show.
  worker.onerror = () => settle({ ok: false, message: INVALID_FILE_MESSAGE });
  // The bytes go first: the worker reads the sheet from them before it maps the rows.
  const started = file.arrayBuffer().then(
    (bytes) => {
      const request: StockFileRequest = { bytes };
      if (!signal.aborted) worker.postMessage(request, [bytes]);
    },
    () => settle({ ok: false, message: INVALID_FILE_MESSAGE }),
  );
  let mapped = false;
  return {
    mapRows: (context) => {
      if (!mapped) {
        mapped = true;
        locations = context.locations;
        const request: StockFileRequest = { context: packedContext(context) };
        void started.then(() => {
          if (!signal.aborted) worker.postMessage(request);
        });
      }
      return outcome;
    },
  };
}
