import { localeNumberSymbols, localizeDigits } from "./locale-number-symbols";
import type { PackedDate } from "../dates/packed-date";
import type { LocaleMessages } from "./locale-messages";

/** Number and date formatters of one catalogue's locale. */
export interface LocaleFormatters {
  /** The catalogue's date text. */
  date(packed: PackedDate): string;
  /** Plain decimal text ("-1234.50") to localized text ("-1.234,5"), exactly. */
  decimal(text: string): string;
  readonly number: Intl.NumberFormat;
  readonly integer: Intl.NumberFormat;
  /** Two-digit day and month, numeric year, two-digit hour and minute. */
  readonly dateTime: Intl.DateTimeFormat;
  createNumberFormatter(options?: Intl.NumberFormatOptions): Intl.NumberFormat;
  createDateTimeFormatter(options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat;
}

const PLAIN_DECIMAL = /^(-?)(\d+)(?:\.(\d+))?$/;

function createDecimal(locale: string, integer: Intl.NumberFormat): (text: string) => string {
  const separator =
    new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 })
      .formatToParts(0.5)
      .find((part) => part.type === "decimal")?.value ?? ".";
  const symbols = localeNumberSymbols(locale);
  return (text) => {
    const match = PLAIN_DECIMAL.exec(text);
    if (!match) throw new RangeError("Expected a plain decimal string");
    const whole = BigInt(match[2] ?? "0");
    const negative = match[1] === "-";
    // Negative zero keeps the sign of texts such as "-0.5".
    const parts = integer.formatToParts(negative && whole === 0n ? -0 : negative ? -whole : whole);
    const fraction = (match[3] ?? "").replace(/0+$/, "");
    if (fraction === "") return parts.map((part) => part.value).join("");
    const lastInteger = parts.findLastIndex((part) => part.type === "integer");
    return parts
      .map((part, index) =>
        index === lastInteger ? part.value + separator + localizeDigits(fraction, symbols) : part.value,
      )
      .join("");
  };
}

/** One value built at its first use. */
function lazy<T>(build: () => T): () => T {
  let value: { readonly built: T } | undefined;
  return () => (value ??= { built: build() }).built;
}

/**
 * Builds the formatters of `messages.locale`, in `timeZone` or the platform's zone. Each formatter is made
 * when first used: the engine's formatters are costly to make, and a first screen that formats nothing
 * should not wait for them.
 */
export function createLocaleFormatters(messages: LocaleMessages, timeZone?: string): LocaleFormatters {
  const locale = messages.locale;
  const zone: Intl.DateTimeFormatOptions = timeZone === undefined ? {} : { timeZone };
  const createNumberFormatter = (options: Intl.NumberFormatOptions = {}): Intl.NumberFormat =>
    new Intl.NumberFormat(locale, { useGrouping: true, ...options });
  const createDateTimeFormatter = (options: Intl.DateTimeFormatOptions = {}): Intl.DateTimeFormat =>
    new Intl.DateTimeFormat(locale, { ...options, ...zone });
  const integer = lazy(() => createNumberFormatter({ maximumFractionDigits: 0 }));
  const decimal = lazy(() => createDecimal(locale, integer()));
  const number = lazy(() => createNumberFormatter());
  const dateTime = lazy(() =>
    createDateTimeFormatter({
      day: "2-digit",
      month: "2-digit",
      year: "numeric",
      hour: "2-digit",
      minute: "2-digit",
    }),
  );
  return Object.freeze({
    date: messages.date.format,
    decimal: (text: string) => decimal()(text),
    get number() {
      return number();
    },
    get integer() {
      return integer();
    },
    get dateTime() {
      return dateTime();
    },
    createNumberFormatter,
    createDateTimeFormatter,
  });
}
