/** A read-only list of rows, as pages and batches are handed out. */
export interface RowList<T> extends Iterable<T> {
  readonly length: number;
  get(index: number): T;
}

/** A batch as the stream delivers it: anything with a length and indexed rows. */
export interface RowBatch<T> {
  readonly length: number;
  get(index: number): T;
  [Symbol.iterator]?(): Iterator<T>;
}

function outside(index: number, length: number): RangeError {
  return new RangeError(`Table page row ${index} is outside 0..${length}`);
}

function checkIndex(index: number, length: number): void {
  if (!Number.isInteger(index) || index < 0 || index >= length) throw outside(index, length);
}

function* iterate<T>(list: { readonly length: number; get(index: number): T }): Iterator<T> {
  for (let index = 0; index < list.length; index++) yield list.get(index);
}

/** Rows offset .. offset + length of one batch. */
export function sliceView<T>(batch: RowBatch<T>, offset: number, length: number): RowList<T> {
  const view: RowList<T> = Object.freeze({
    length,
    get(index: number): T {
      checkIndex(index, length);
      return batch.get(offset + index);
    },
    [Symbol.iterator]: () => iterate(view),
  });
  return view;
}

/** A page made of the ends of several batches, in order. */
export function segmentedView<T>(pieces: readonly RowList<T>[]): RowList<T> {
  const starts: number[] = [];
  let length = 0;
  for (const piece of pieces) {
    starts.push(length);
    length += piece.length;
  }
  const view: RowList<T> = Object.freeze({
    length,
    get(index: number): T {
      checkIndex(index, length);
      let low = 0;
      let high = starts.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if ((starts[middle] ?? Infinity) <= index) low = middle;
        else high = middle - 1;
      }
      const piece = pieces[low];
      const start = starts[low];
      if (piece === undefined || start === undefined || index - start >= piece.length)
        throw new RangeError("Table page segment index is inconsistent");
      return piece.get(index - start);
    },
    [Symbol.iterator]: () => iterate(view),
  });
  return view;
}
