import type { Accessor } from "solid-js";
import type { ExportCallbacks } from "@vantrel/plinthkit";
import { exportFileTypes, type ExportFormat } from "./table-export-model";
import type { TableExportFormat, TableStreamOptions } from "../tavix-api/types";
import { useTableExportRunner, type OpenExport, type TableExportRun } from "./useTableExportRunner";

export type { ExportCallbacks };

/** The screen's call of the list's "_export" binding, with its filters already placed. */
export type TableExportFunction = (
  options: TableStreamOptions,
  format: TableExportFormat,
) => ReturnType<OpenExport>;

/** Export callbacks of a server table stream: its "_export" stream with the current order. */
export function tableExportCallbacks(
  baseName: string,
  order: Accessor<number>,
  exportFunction: TableExportFunction,
): ExportCallbacks {
  return createTableExportCallbacks(useTableExportRunner(), baseName, order, exportFunction);
}

export function createTableExportCallbacks(
  run: TableExportRun,
  baseName: string,
  order: Accessor<number>,
  exportFunction: TableExportFunction,
): ExportCallbacks {
  const callback = (format: ExportFormat) => (signal: AbortSignal) => {
    const type = exportFileTypes[format];
    return run(
      signal,
      () => exportFunction({ order_by: order() }, { variant: type.variant }),
      `${baseName}.${type.extension}`,
      type.extension,
      type.mediaType,
    );
  };
  return Object.freeze({ xlsx: callback("xlsx"), pdf: callback("pdf") });
}
