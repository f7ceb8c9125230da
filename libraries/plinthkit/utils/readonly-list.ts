/** Rows as an array, or as any object that can give its length and a row by index. */
export type ReadonlyList<T> = readonly T[] | { readonly length: number; get(index: number): T };

export function readonlyListGet<T>(list: ReadonlyList<T>, index: number): T | undefined {
  return isArray(list) ? list[index] : index >= 0 && index < list.length ? list.get(index) : undefined;
}

export function readonlyListFindIndex<T>(
  list: ReadonlyList<T>,
  predicate: (row: T, index: number) => boolean,
): number {
  for (let i = 0; i < list.length; i++) if (predicate(readonlyListGet(list, i) as T, i)) return i;
  return -1;
}

export function readonlyListFind<T>(
  list: ReadonlyList<T>,
  predicate: (row: T, index: number) => boolean,
): T | undefined {
  const index = readonlyListFindIndex(list, predicate);
  return index < 0 ? undefined : readonlyListGet(list, index);
}

function isArray<T>(list: ReadonlyList<T>): list is readonly T[] {
  return Array.isArray(list);
}
