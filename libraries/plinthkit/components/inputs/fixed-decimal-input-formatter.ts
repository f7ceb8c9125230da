import type { FixedDecimalFormatter } from "../../decimals/fixed-decimal-formatter";
import type { InputFormatter } from "./input-editor";

/**
 * A fixed-decimal formatter for an input: text equal to the current value's own edit or display
 * text keeps that value, so a value finer than the display scale is not rounded by a plain commit.
 */
export function fixedDecimalInputFormatter<T>(formatter: FixedDecimalFormatter<T>): InputFormatter<T | null> {
  return Object.freeze({
    format: (value: T | null) => (value === null ? "" : formatter.format(value)),
    edit: (value: T | null) => (value === null ? "" : formatter.edit(value)),
    parse: (text: string, current: T | null) => {
      if (current === null) return text.trim() === "" ? null : formatter.parse(text);
      if (text === formatter.edit(current) || text === formatter.format(current)) return current;
      return formatter.parse(text);
    },
  });
}
