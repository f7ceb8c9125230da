/** The number symbols of one locale that fixed-decimal text needs. */
export interface LocaleNumberSymbols {
  readonly decimal: string;
  /** Null when the locale does not group digits. */
  readonly group: string | null;
  readonly minus: string;
  readonly primaryGroupSize: number;
  readonly secondaryGroupSize: number;
  /** Grouping applies only from this many integer digits. */
  readonly minimumGrouping: number;
  /** The locale's digits 0 to 9. */
  readonly digits: readonly string[];
  readonly asciiDigits: boolean;
}

// A sample with several integer groups, a fraction and a sign shows every symbol at once.
const SAMPLE = -1234567890.125;
const ASCII_DIGITS = "0123456789";
const cache = new Map<string, LocaleNumberSymbols>();

function readSymbols(locale: string): LocaleNumberSymbols {
  const formatter = new Intl.NumberFormat(locale, { maximumFractionDigits: 3, useGrouping: true });
  const parts = formatter.formatToParts(SAMPLE);
  const integers = parts.filter((part) => part.type === "integer").map((part) => part.value.length);
  const group = parts.find((part) => part.type === "group")?.value ?? null;
  const plain = new Intl.NumberFormat(locale, { useGrouping: false });
  const digits = Array.from({ length: 10 }, (_, digit) => plain.format(digit));
  return Object.freeze({
    decimal: parts.find((part) => part.type === "decimal")?.value ?? ".",
    group,
    minus: parts.find((part) => part.type === "minusSign")?.value ?? "-",
    primaryGroupSize: integers.at(-1) ?? 3,
    secondaryGroupSize: integers.length > 2 ? (integers.at(-2) ?? 3) : 3,
    minimumGrouping: formatter.formatToParts(1000).some((part) => part.type === "group") ? 4 : 5,
    digits: Object.freeze(digits),
    asciiDigits: digits.join("") === ASCII_DIGITS,
  });
}

/** The number symbols of `locale`, read once from the platform's number formatter. */
export function localeNumberSymbols(locale: string): LocaleNumberSymbols {
  let symbols = cache.get(locale);
  if (!symbols) {
    symbols = readSymbols(locale);
    cache.set(locale, symbols);
  }
  return symbols;
}

/** Replaces ASCII digits by the locale's digits. */
export function localizeDigits(text: string, symbols: LocaleNumberSymbols): string {
  if (symbols.asciiDigits) return text;
  return text.replace(/[0-9]/g, (digit) => symbols.digits[digit.charCodeAt(0) - 48] ?? digit);
}

/** Replaces the locale's digits by ASCII digits. */
export function asciiDigits(text: string, symbols: LocaleNumberSymbols): string {
  if (symbols.asciiDigits) return text;
  let result = text;
  symbols.digits.forEach((digit, value) => {
    result = result.split(digit).join(String(value));
  });
  return result;
}
