import { createRoot, createEffect, on } from "solid-js";
import { readonlyListGet, type ReadonlyList } from "../../utils/readonly-list";

export interface TableRowSink<T> {
  create(row: T, rowIndex: number): void;
  update(row: T, rowIndex: number): void;
}

/** Hands rows of some data to a table: `count` rows from `firstDataIndex`, numbered from `firstRowIndex`. */
export interface TableDataReader<D, T> {
  createRows(data: D, firstDataIndex: number, firstRowIndex: number, count: number, sink: TableRowSink<T>): void;
  updateRows(data: D, firstDataIndex: number, firstRowIndex: number, count: number, sink: TableRowSink<T>): void;
  /** Watches rows and pushes changed ones to `sink.update`; returns the release. */
  observeRows?(data: D, firstDataIndex: number, firstRowIndex: number, count: number, sink: TableRowSink<T>): () => void;
}


function readEach<T>(
  get: (index: number) => T,
  firstDataIndex: number,
  firstRowIndex: number,
  count: number,
  emit: (row: T, rowIndex: number) => void,
): void {
  for (let offset = 0; offset < count; offset++) emit(get(firstDataIndex + offset), firstRowIndex + offset);
}

/** Arrays (plain or store proxies); each index is watched so that a changed row is pushed again. */
export function createArrayReader<T>(): TableDataReader<readonly T[], T> {
  const reader: TableDataReader<readonly T[], T> = {
    createRows: (data, first, firstRow, count, sink) =>
      readEach((i) => data[i] as T, first, firstRow, count, (row, index) => sink.create(row, index)),
    updateRows: (data, first, firstRow, count, sink) =>
      readEach((i) => data[i] as T, first, firstRow, count, (row, index) => sink.update(row, index)),
    observeRows: (data, first, firstRow, count, sink) =>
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
  };
  return Object.freeze(reader);
}

export const defaultArrayReader: TableDataReader<readonly unknown[], unknown> = createArrayReader<unknown>();

/** Any list with `get` (or an array); rows are not observed. */
export function createReadonlyListReader<T>(): TableDataReader<ReadonlyList<T>, T> {
  const reader: TableDataReader<ReadonlyList<T>, T> = {
    createRows: (data, first, firstRow, count, sink) =>
      readEach((i) => readonlyListGet(data, i) as T, first, firstRow, count, (row, index) => sink.create(row, index)),
    updateRows: (data, first, firstRow, count, sink) =>
      readEach((i) => readonlyListGet(data, i) as T, first, firstRow, count, (row, index) => sink.update(row, index)),
  };
  return Object.freeze(reader);
}
