import { emptyStockCountRow, type StockCountRow } from "./LocationQuantitiesField";
import { INVALID_FILE_MESSAGE, type StockFileContext, type StockFileResult } from "./stockFileReader";
import type { StockFileRequest } from "./stockFileWorker";

export const MAX_FILE_BYTES = 64 * 1024 * 1024;
export const FILE_TOO_LARGE_MESSAGE = "Il file supera i 64 MB.";

export type StockFileOutcome =
  { readonly ok: true; readonly rows: StockCountRow[] } | { readonly ok: false; readonly message: string };

/** The grid's lines of the worker's packed rows, each with its counts above 0 by location id. */
export function rowsOfResult(
  result: Extract<StockFileResult, { ok: true }>,
  locations: StockFileContext["locations"],
): StockCountRow[] {
  const { articleIds, quantities } = result.rows;
  const oversized = new Map(result.rows.oversized);
  const rows: StockCountRow[] = new Array<StockCountRow>(articleIds.length);
  for (let r = 0; r < articleIds.length; r++) {
    const counts = new Map<number, bigint>();
    // Only the counts above 0: a missing count is 0, and most lines of a count hold few.
    locations.forEach((location, l) => {
      const at = r * locations.length + l;
      const count = oversized.get(at) ?? quantities[at] ?? 0n;
      if (count !== 0n) counts.set(location.id, count);
    });
    rows[r] = { ...emptyStockCountRow(), article_id: articleIds[r] ?? null, quantities: counts };
  }
  return rows;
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
  let worker: Worker | undefined;
  let locations: StockFileContext["locations"] = [];
  const end = (): void => worker?.terminate();
  signal.addEventListener("abort", end, { once: true });
  let settle: (outcome: StockFileOutcome) => void = () => undefined;
  const outcome = new Promise<StockFileOutcome>((resolve) => {
    settle = (result) => {
      end();
      signal.removeEventListener("abort", end);
      if (!signal.aborted) resolve(result);
    };
  });
  const started = file.arrayBuffer().then(
    (bytes): Worker | undefined => {
      if (signal.aborted) return undefined;
      const reader = new Worker(new URL("./stockFileWorker.ts", import.meta.url), { type: "module" });
      worker = reader;
      reader.onmessage = (event: MessageEvent<StockFileResult>) => {
        const result = event.data;
        settle(result.ok ? { ok: true, rows: rowsOfResult(result, locations) } : result);
      };
      // A worker that fails to start or crashes gives no message of its own to show.
      reader.onerror = () => settle({ ok: false, message: INVALID_FILE_MESSAGE });
      const request: StockFileRequest = { bytes };
      reader.postMessage(request, [bytes]);
      return reader;
    },
    () => {
      settle({ ok: false, message: INVALID_FILE_MESSAGE });
      return undefined;
    },
  );
  let mapped = false;
  return {
    mapRows: (context) => {
      if (!mapped) {
        mapped = true;
        locations = context.locations;
        const request: StockFileRequest = { context };
        void started.then((reader) => reader?.postMessage(request));
      }
      return outcome;
    },
  };
}
