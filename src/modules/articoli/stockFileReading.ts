import { emptyStockCountRow, type StockCountRow } from "./LocationQuantitiesField";
import { INVALID_FILE_MESSAGE, type StockFileContext, type StockFileResult } from "./stockFileReader";
import type { StockFileRequest } from "./stockFileWorker";

export const MAX_FILE_BYTES = 64 * 1024 * 1024;
export const FILE_TOO_LARGE_MESSAGE = "Il file supera i 64 MB.";

export type StockFileOutcome =
  { readonly ok: true; readonly rows: StockCountRow[] } | { readonly ok: false; readonly message: string };

/** The grid's lines of the worker's packed rows, each with the counts of every visible location. */
export function rowsOfResult(
  result: Extract<StockFileResult, { ok: true }>,
  locations: StockFileContext["locations"],
): StockCountRow[] {
  const { articleIds, quantities } = result.rows;
  const oversized = new Map(result.rows.oversized);
  const rows: StockCountRow[] = new Array<StockCountRow>(articleIds.length);
  for (let r = 0; r < articleIds.length; r++) {
    const counts = new Map<number, bigint>();
    locations.forEach((location, l) => {
      const at = r * locations.length + l;
      counts.set(location.id, oversized.get(at) ?? quantities[at] ?? 0n);
    });
    rows[r] = { ...emptyStockCountRow(), article_id: articleIds[r] ?? null, quantities: counts };
  }
  return rows;
}

/**
 * Reads a chosen file off the page, in a worker of its own, so that the page keeps drawing. Aborting
 * the signal ends the worker and the promise never settles: a dropped read shows nothing.
 */
export function readStockFileOffPage(
  file: File,
  context: StockFileContext,
  signal: AbortSignal,
): Promise<StockFileOutcome> {
  if (file.size > MAX_FILE_BYTES) return Promise.resolve({ ok: false, message: FILE_TOO_LARGE_MESSAGE });
  return new Promise((resolve) => {
    let worker: Worker | undefined;
    const end = (): void => worker?.terminate();
    signal.addEventListener("abort", end, { once: true });
    const settle = (outcome: StockFileOutcome): void => {
      end();
      signal.removeEventListener("abort", end);
      if (!signal.aborted) resolve(outcome);
    };
    file.arrayBuffer().then(
      (bytes) => {
        if (signal.aborted) return;
        worker = new Worker(new URL("./stockFileWorker.ts", import.meta.url), { type: "module" });
        worker.onmessage = (event: MessageEvent<StockFileResult>) => {
          const result = event.data;
          settle(result.ok ? { ok: true, rows: rowsOfResult(result, context.locations) } : result);
        };
        // A worker that fails to start or crashes gives no message of its own to show.
        worker.onerror = () => settle({ ok: false, message: INVALID_FILE_MESSAGE });
        const request: StockFileRequest = { bytes, context };
        worker.postMessage(request, [bytes]);
      },
      () => settle({ ok: false, message: INVALID_FILE_MESSAGE }),
    );
  });
}
