import { createRoot, createEffect, on } from "solid-js";
import { readonlyListGet, type ReadonlyList } from "../../utils/readonly-list";

export interface TableRowSink<T> {
  create(row: T, rowIndex: number): void;
  update(row: T, rowIndex: number): void;
}

/** `count` rows of `data` from `firstDataIndex`, numbered from `firstRowIndex`, handed to `sink`. */
export type RowRangeCall<D, T, R> = (
  data: D,
  firstDataIndex: number,
  firstRowIndex: number,
  count: number,
  sink: TableRowSink<T>,
) => R;

/** Hands rows of some data to a table. */
export interface TableDataReader<D, T> {
  readonly createRows: RowRangeCall<D, T, void>;
  readonly updateRows: RowRangeCall<D, T, void>;
  /** Watches rows and pushes changed ones to `sink.update`; returns the release. */
  readonly observeRows?: RowRangeCall<D, T, () => void>;
}

/** createRows and updateRows over any indexed data. */
function indexedReader<D, T>(
  get: (data: D, index: number) => T,
): Pick<TableDataReader<D, T>, "createRows" | "updateRows"> {
  const each =
    (pick: (sink: TableRowSink<T>) => (row: T, rowIndex: number) => void): RowRangeCall<D, T, void> =>
    (data, first, firstRow, count, sink) => {
      const emit = pick(sink);
      for (let offset = 0; offset < count; offset++) emit(get(data, first + offset), firstRow + offset);
    };
  return {
    createRows: each((sink) => (row, index) => sink.create(row, index)),
    updateRows: each((sink) => (row, index) => sink.update(row, index)),
  };
}

/** Arrays (plain or store proxies); each index is watched so that a changed row is pushed again. */
export function createArrayReader<T>(): TableDataReader<readonly T[], T> {
  return Object.freeze({
    ...indexedReader<readonly T[], T>((data, i) => data[i] as T),
    observeRows: (
      data: readonly T[],
      first: number,
      firstRow: number,
      count: number,
      sink: TableRowSink<T>,
    ) =>
      createRoot((dispose) => {
        for (let offset = 0; offset < count; offset++)
          createEffect(
            on(
              () => data[first + offset],
              (row) => {
                if (row !== null && row !== undefined) sink.update(row, firstRow + offset);
              },
              { defer: true },
            ),
          );
        return dispose;
      }),
  });
}

export const defaultArrayReader: TableDataReader<readonly unknown[], unknown> = createArrayReader<unknown>();

/** Any list with `get` (or an array); rows are not observed. */
export function createReadonlyListReader<T>(): TableDataReader<ReadonlyList<T>, T> {
  return Object.freeze(indexedReader<ReadonlyList<T>, T>((data, i) => readonlyListGet(data, i) as T));
}
