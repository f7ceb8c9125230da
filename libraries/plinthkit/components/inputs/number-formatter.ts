import type { InputFormatter } from "./input-editor";

const INTEGER = /^[+-]?\d+$/;
const DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)$/;

/** Typed number text to a number: blank gives null; "." or "," separates the decimals. */
export function parseNumberText(text: string, integer: boolean): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (!(integer ? INTEGER : DECIMAL).test(trimmed)) throw new SyntaxError("Invalid number");
  const value = Number(trimmed.replace(",", "."));
  if (!Number.isFinite(value) || (integer && !Number.isSafeInteger(value)))
    throw new RangeError("Number out of range");
  return value;
}

/** The formatter of a number input: shown with `display` (or plainly), edited as the plain number. */
export function createNumberFormatter(
  integer: boolean,
  display?: Intl.NumberFormat | ((value: number) => string),
): InputFormatter<number | null> {
  const show =
    display === undefined
      ? String
      : typeof display === "function"
        ? display
        : (value: number) => display.format(value);
  return Object.freeze({
    format: (value: number | null) => (value === null ? "" : show(value)),
    edit: (value: number | null) => (value === null ? "" : String(value)),
    parse: (text: string) => parseNumberText(text, integer),
  });
}
