import { createMemo, Show, splitProps, type JSX } from "solid-js";
import {
  PageSection,
  Table,
  TableExportBar,
  type ExportCallbacks,
  type ReadonlyList,
  type TableDataReader,
  type TableProps,
} from "@vantrel/plinthkit";
import { formatNumber } from "../numbers/number-format";
import { buildGenericTable, exportFileTypes, type ExportFormat } from "./table-export-model";
import { api } from "../tavix-api";
import type { TableTotalEntry } from "./table-totals";
import { useTableExportRunner } from "./useTableExportRunner";
import styles from "./VantrelTable.module.css";

export interface VantrelTableProps<T, D extends ReadonlyList<T> = readonly T[]> extends TableProps<T, D> {
  /** The exported table's name and the default file base name. */
  exportName: string;
  exportFileName?: string;
  /** Rows to export and count instead of `data`. */
  exportData?: D;
  totals?: readonly TableTotalEntry[];
  /** Lays out inside the caller's container instead of page sections. */
  contained?: boolean;
}

/** Every row the reader hands out, in order. */
function readAll<T, D extends ReadonlyList<T>>(reader: TableDataReader<D, T>, data: D): T[] {
  const rows: T[] = [];
  const push = (row: T): void => void rows.push(row);
  reader.createRows(data, 0, 0, data.length, { create: push, update: push });
  return rows;
}

/** A table of rows held in memory, with its summary and export bar; exports go through the server. */
export function VantrelTable<T, D extends ReadonlyList<T> = readonly T[]>(
  props: VantrelTableProps<T, D>,
): JSX.Element {
  const [own, tableProps] = splitProps(props, [
    "exportName",
    "exportFileName",
    "exportData",
    "totals",
    "contained",
  ]);
  const run = useTableExportRunner();
  const shown = createMemo(() => props.columnsDisplayProps.filter((entry) => !entry.hidden));
  const exportRows = (): D | null => own.exportData ?? props.data ?? null;
  const count = (): number => exportRows()?.length ?? 0;

  const exportAs = (format: ExportFormat) => (signal: AbortSignal) => {
    const type = exportFileTypes[format];
    const source = exportRows();
    // Without a reader the rows are an array (the default data type).
    const rows: readonly T[] =
      source === null ? [] : props.dataReader ? readAll(props.dataReader, source) : (source as readonly T[]);
    const table = buildGenericTable(own.exportName, rows, props.columns, props.columnsDisplayProps);
    return run(
      signal,
      () => api.table_exports.export_table(table, { variant: type.variant }),
      `${own.exportFileName ?? own.exportName}.${type.extension}`,
      type.extension,
      type.mediaType,
    );
  };
  const callbacks: ExportCallbacks = Object.freeze({ xlsx: exportAs("xlsx"), pdf: exportAs("pdf") });

  const bar = (): JSX.Element => (
    <TableExportBar
      count={count()}
      totals={own.totals}
      formatTotal={(value) => formatNumber.format(value)}
      exportCallbacks={callbacks}
    />
  );
  const table = (): JSX.Element => <Table {...tableProps} columnsDisplayProps={shown()} />;

  return (
    <Show
      when={own.contained}
      fallback={
        <>
          <PageSection>{bar()}</PageSection>
          <PageSection allowHorizontalScrolling>
            <div class={styles.fullWidth}>{table()}</div>
          </PageSection>
        </>
      }
    >
      <div class={styles.contained}>
        {bar()}
        <div class={styles.scroller}>{table()}</div>
      </div>
    </Show>
  );
}
