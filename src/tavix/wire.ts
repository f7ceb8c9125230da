import { Utf8ViewImpl } from "@vantrel/flatweave";
import type { SequenceView } from "@vantrel/flatweave";
import type { DateRange } from "../tavix-api";

/** An optional wire value as it travels: a tag, then the value for `Some`. */
export type WireOption<T> = { readonly variant: "None" } | { readonly variant: "Some"; readonly value: T };

const NONE = Object.freeze({ variant: "None" } as const);
const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

/** `None` for an absent value (null or undefined), otherwise `Some` of it; 0 and "" are values. */
export function toOption<T>(value: T | null | undefined): WireOption<T> {
  return value === null || value === undefined ? NONE : Object.freeze({ variant: "Some", value });
}

/** The value of a `Some`, else null. */
export function fromOption<T>(optional: WireOption<T>): T | null {
  return optional.variant === "Some" ? optional.value : null;
}

/** A date range whose ends are the two nullable packed dates. */
export function toDateRange(from: number | null, to: number | null): DateRange {
  return Object.freeze({ from: toOption(from), to: toOption(to) });
}

/** A wire text as a string: strict UTF-8 for bytes (a byte-order mark stays), views decoded once. */
export function wireText(value: string | Uint8Array | Utf8ViewImpl): string {
  if (typeof value === "string") return value;
  if (value instanceof Utf8ViewImpl) return value.decodeIntoCache();
  return strictUtf8.decode(value);
}

/** Maps a sequence or a sequence view to a new array. */
export function mapSeq<TElement, TResult>(
  sequence: readonly TElement[] | SequenceView<TElement>,
  mapper: (element: TElement, index: number) => TResult,
): TResult[] {
  const out = new Array<TResult>(sequence.length);
  if (Array.isArray(sequence)) {
    const list = sequence as readonly TElement[];
    for (let i = 0; i < list.length; i++) out[i] = mapper(list[i] as TElement, i);
    return out;
  }
  const view = sequence as SequenceView<TElement>;
  for (let i = 0; i < view.length; i++) out[i] = mapper(view.get(i), i);
  return out;
}
