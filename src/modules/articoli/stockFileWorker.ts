import {
  INVALID_FILE_MESSAGE,
  readStockSheet,
  stockSheetRows,
  unpackStockFileContext,
  type PackedStockFileContext,
  type StockFileResult,
  type StockSheetResult,
} from "./stockFileReader";

/**
 * What the page sends: first the file's bytes (moved, not copied), read at once; then, once the page
 * has them, the locations and the articles that map its rows.
 */
export type StockFileRequest = { readonly bytes: ArrayBuffer } | { readonly context: PackedStockFileContext };

// One read per worker: the page ends the worker to drop a read it no longer wants.
let sheet: StockSheetResult = { ok: false, message: INVALID_FILE_MESSAGE };
self.onmessage = (event: MessageEvent<StockFileRequest>): void => {
  const request = event.data;
  if ("bytes" in request) {
    sheet = readStockSheet(new Uint8Array(request.bytes));
    return;
  }
  const result: StockFileResult = stockSheetRows(sheet, unpackStockFileContext(request.context));
  const transfer = result.ok ? [result.rows.articleIds.buffer, result.rows.quantities.buffer] : [];
  // The page types `self` as a window; a worker's postMessage takes the same transfer option.
  self.postMessage(result, { transfer });
};
