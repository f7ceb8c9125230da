import { readonlyListGet, type ReadonlyList } from "../../utils/readonly-list";

/** Text as a string, a text view (turned into its string) or a function returning either. */
export type DisplayableText = string | { toString(): string } | (() => string | { toString(): string });

export type SelectItemMode = "index" | "value" | "pair" | "object";

export type SelectPair<V> = readonly [value: V, text: DisplayableText, disabled?: boolean];

export interface SelectObjectItem<V> {
  readonly value: V;
  readonly text: DisplayableText;
  readonly disabled?: boolean;
}

export function displayText(text: unknown): string {
  const resolved = typeof text === "function" ? (text as () => unknown)() : text;
  return resolved == null ? "" : String(resolved);
}

interface ItemView {
  value: unknown;
  text: unknown;
  disabled: boolean;
}

/** The value, text and disabled flag of the item at `index`, read by the item mode. */
export function itemView(items: ReadonlyList<unknown>, mode: SelectItemMode, index: number): ItemView {
  const item = readonlyListGet(items, index);
  switch (mode) {
    case "index":
      return { value: index, text: item, disabled: false };
    case "value":
      return { value: item, text: item, disabled: false };
    case "pair": {
      const pair = item as SelectPair<unknown>;
      return { value: pair[0], text: pair[1], disabled: pair[2] === true };
    }
    case "object": {
      const entry = item as SelectObjectItem<unknown>;
      return { value: entry.value, text: entry.text, disabled: entry.disabled === true };
    }
  }
}

/** The index of the entry holding `value`, or -1. */
export function findItemIndex(items: ReadonlyList<unknown>, mode: SelectItemMode, value: unknown): number {
  if (value === null || value === undefined) return -1;
  if (mode === "index")
    return Number.isInteger(value) && (value as number) >= 0 && (value as number) < items.length
      ? (value as number)
      : -1;
  for (let i = 0; i < items.length; i++) if (Object.is(itemView(items, mode, i).value, value)) return i;
  return -1;
}
