import { readStockFile, type StockFileContext, type StockFileResult } from "./stockFileReader";

/** What the page sends: the file's bytes (moved, not copied) and what the reader needs. */
export interface StockFileRequest {
  readonly bytes: ArrayBuffer;
  readonly context: StockFileContext;
}

// One read per worker: the page ends the worker to drop a read it no longer wants.
self.onmessage = (event: MessageEvent<StockFileRequest>): void => {
  const result: StockFileResult = readStockFile(new Uint8Array(event.data.bytes), event.data.context);
  const transfer = result.ok ? [result.rows.articleIds.buffer, result.rows.quantities.buffer] : [];
  // The page types `self` as a window; a worker's postMessage takes the same transfer option.
  self.postMessage(result, { transfer });
};
