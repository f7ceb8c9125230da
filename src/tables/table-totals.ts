import { batch, createSignal, type Accessor } from "solid-js";
import type { SplitInt64, TableTotal } from "@vantrel/plinthkit";
import { formatQuantity } from "../numbers/quantity";

/** [label, value accessor, unit or group]; the value is a number or an already formatted text. */
export type TableTotalEntry = TableTotal;

export type GroupKey = string | number;

const WORD = 2 ** 32;
// Beyond this the high part would lose whole units of 2^32.
const FOLD_LIMIT = 2 ** 52 - 1;

/** Exact 64-bit sum kept in two doubles between folds into a bigint. */
interface QuantitySum {
  upper: number;
  lower: number;
  total: bigint;
}

function addQuantity(sum: QuantitySum, value: SplitInt64): void {
  const signedUpper = value.upper >= 2 ** 31 ? value.upper - WORD : value.upper;
  const low = sum.lower + value.lower;
  sum.upper += signedUpper + Math.floor(low / WORD);
  sum.lower = low % WORD;
  if (Math.abs(sum.upper) > FOLD_LIMIT) foldQuantity(sum);
}

function exactTotal(sum: QuantitySum): bigint {
  return sum.total + BigInt(sum.upper) * BigInt(WORD) + BigInt(sum.lower);
}

function foldQuantity(sum: QuantitySum): void {
  sum.total = exactTotal(sum);
  sum.upper = 0;
  sum.lower = 0;
}

interface Readable<T> {
  readonly length: number;
  get(index: number): T;
  getInto?(index: number, target: T): T;
}

interface Accumulator<T> {
  add(row: T): void;
  publish(): void;
  reset(): void;
}

function compareKeys(a: GroupKey, b: GroupKey): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  const x = String(a);
  const y = String(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

export interface TableTotals<T> {
  (select: (row: T) => number): Accessor<number>;
  groupBy(
    label: string,
    selectGroup: (row: T) => GroupKey,
    selectValue: (row: T) => number,
  ): Accessor<readonly TableTotalEntry[]>;
  quantitiesBy(
    label: string,
    selectGroup: (row: T) => GroupKey,
    selectValue: (row: T) => SplitInt64,
  ): Accessor<readonly TableTotalEntry[]>;
  reset(): void;
  append(rows: Readable<T>): void;
  hasTotals(): boolean;
}

/** Running totals over the rows of a table as they arrive. */
export function createTotals<T>(): TableTotals<T> {
  const accumulators: Accumulator<T>[] = [];

  function grouped<S>(
    label: string,
    selectGroup: (row: T) => GroupKey,
    start: () => S,
    add: (sum: S, row: T) => void,
    present: (sum: S) => number | string,
  ): Accessor<readonly TableTotalEntry[]> {
    let groups = new Map<GroupKey, { sum: S; version: () => number; bump: () => void }>();
    const [entries, setEntries] = createSignal<readonly TableTotalEntry[]>([]);
    let added = false;
    const rebuild = (): void => {
      const keys = [...groups.keys()].sort(compareKeys);
      setEntries(
        keys.map((key) => {
          const group = groups.get(key);
          if (!group) throw new Error("Table total group disappeared");
          const value = (): number | string => (group.version(), present(group.sum));
          return Object.freeze([label, value, key] as const);
        }),
      );
    };
    accumulators.push({
      add(row) {
        const key = selectGroup(row);
        let group = groups.get(key);
        if (!group) {
          const [version, setVersion] = createSignal(0, { equals: false });
          group = { sum: start(), version, bump: () => setVersion(0) };
          groups.set(key, group);
          added = true;
        }
        add(group.sum, row);
      },
      publish() {
        for (const group of groups.values()) group.bump();
        if (added) rebuild();
        added = false;
      },
      reset() {
        groups = new Map();
        added = false;
        setEntries([]);
      },
    });
    return entries;
  }

  const total = ((select: (row: T) => number): Accessor<number> => {
    let sum = 0;
    const [value, setValue] = createSignal(0);
    accumulators.push({
      add: (row) => void (sum += select(row)),
      publish: () => void setValue(sum),
      reset: () => void setValue((sum = 0)),
    });
    return value;
  }) as TableTotals<T>;

  total.groupBy = (label, selectGroup, selectValue) =>
    grouped(
      label,
      selectGroup,
      () => ({ value: 0 }),
      (sum, row) => void (sum.value += selectValue(row)),
      (sum) => sum.value,
    );

  total.quantitiesBy = (label, selectGroup, selectValue) =>
    grouped<QuantitySum>(
      label,
      selectGroup,
      () => ({ upper: 0, lower: 0, total: 0n }),
      (sum, row) => addQuantity(sum, selectValue(row)),
      (sum) => formatQuantity(exactTotal(sum)),
    );

  total.reset = () => batch(() => accumulators.forEach((accumulator) => accumulator.reset()));

  total.append = (rows) => {
    if (accumulators.length === 0) return;
    let scratch: T | undefined;
    for (let index = 0; index < rows.length; index++) {
      const row =
        rows.getInto && scratch !== undefined ? rows.getInto(index, scratch) : (scratch = rows.get(index));
      for (const accumulator of accumulators) accumulator.add(row);
    }
    batch(() => accumulators.forEach((accumulator) => accumulator.publish()));
  };

  total.hasTotals = () => accumulators.length > 0;
  return Object.freeze(total);
}

/** Exact sum of one quantity group, for callers that need the bigint. */
export function sumQuantities(values: Iterable<SplitInt64>): bigint {
  const sum: QuantitySum = { upper: 0, lower: 0, total: 0n };
  for (const value of values) addQuantity(sum, value);
  return exactTotal(sum);
}
