import { checkDecimalScale, decimalToIntegerText, rescaleIntegerText } from "./decimal-text";
import { bigintCodec, type FixedDecimalCodec } from "./fixed-decimal-codec";
import {
  asciiDigits,
  localeNumberSymbols,
  localizeDigits,
  type LocaleNumberSymbols,
} from "../locales/locale-number-symbols";

/** Locale-aware text of fixed-point values. */
export interface FixedDecimalFormatter<T> {
  /** Display text: rounded to the display scale, grouped, localized. */
  format(value: T): string;
  /** Text an input shows while focused: no grouping, ASCII "-". */
  edit(value: T): string;
  /** Localized text back to a stored value; blank text gives null. */
  parse(text: string): T | null;
}

export interface FixedDecimalFormatterOptions {
  /** Digits shown. @default the scale */
  displayScale?: number;
  /** @default true */
  useGrouping?: boolean;
}

const formatters = new WeakMap<object, Map<string, FixedDecimalFormatter<unknown>>>();

/** Plain decimal text at `scale` to a stored value, rounded half to even. */
export function parseFixedDecimal(text: string, scale: number): bigint;
export function parseFixedDecimal<T>(text: string, scale: number, codec: FixedDecimalCodec<T>): T;
export function parseFixedDecimal(
  text: string,
  scale: number,
  codec: FixedDecimalCodec<unknown> = bigintCodec,
): unknown {
  return codec.fromIntegerString(decimalToIntegerText(text, scale));
}

function splitDigits(integerText: string, displayScale: number): [boolean, string, string] {
  const negative = integerText.startsWith("-");
  const magnitude = (negative ? integerText.slice(1) : integerText).padStart(displayScale + 1, "0");
  const cut = magnitude.length - displayScale;
  return [negative, magnitude.slice(0, cut), magnitude.slice(cut)];
}

function groupDigits(integer: string, symbols: LocaleNumberSymbols, group: string): string {
  const groups: string[] = [];
  let end = integer.length;
  let size = symbols.primaryGroupSize;
  while (end > 0) {
    groups.unshift(integer.slice(Math.max(0, end - size), end));
    end -= size;
    size = symbols.secondaryGroupSize;
  }
  return groups.join(group);
}

function ungroup(integer: string, symbols: LocaleNumberSymbols, group: string): string {
  const sign = /^[+-]/.test(integer) ? integer.charAt(0) : "";
  const groups = integer.slice(sign.length).split(group);
  const valid = groups.every((digits, index) => {
    if (!/^\d+$/.test(digits)) return false;
    if (index === groups.length - 1) return digits.length === symbols.primaryGroupSize;
    if (index === 0) return digits.length <= symbols.secondaryGroupSize;
    return digits.length === symbols.secondaryGroupSize;
  });
  if (!valid) throw new SyntaxError("Invalid digit grouping");
  return sign + groups.join("");
}

function buildFormatter<T>(
  scale: number,
  locale: string,
  codec: FixedDecimalCodec<T>,
  displayScale: number,
  useGrouping: boolean,
): FixedDecimalFormatter<T> {
  const symbols = localeNumberSymbols(locale);
  const shown = (value: T): [boolean, string, string] =>
    splitDigits(rescaleIntegerText(codec.toIntegerString(value), scale, displayScale), displayScale);
  const withFraction = (integer: string, fraction: string): string =>
    localizeDigits(integer, symbols) +
    (displayScale > 0 ? symbols.decimal + localizeDigits(fraction, symbols) : "");

  return Object.freeze({
    format(value: T): string {
      const [negative, integer, fraction] = shown(value);
      const grouped =
        useGrouping && symbols.group !== null && integer.length >= symbols.minimumGrouping
          ? groupDigits(integer, symbols, symbols.group)
          : integer;
      return (negative ? symbols.minus : "") + withFraction(grouped, fraction);
    },
    edit(value: T): string {
      const [negative, integer, fraction] = shown(value);
      return (negative ? "-" : "") + withFraction(integer, fraction);
    },
    parse(text: string): T | null {
      const trimmed = text.trim();
      if (trimmed === "") return null;
      const normalized = asciiDigits(trimmed, symbols).split(symbols.minus).join("-");
      const pieces = normalized.split(symbols.decimal);
      if (pieces.length > 2) throw new SyntaxError("Invalid decimal number");
      let integer = pieces[0] ?? "";
      if (symbols.group !== null && integer.includes(symbols.group)) {
        integer = ungroup(integer, symbols, symbols.group);
      }
      const decimal = pieces.length === 2 ? `${integer}.${pieces[1] ?? ""}` : integer;
      const parseScale = Math.min(scale, displayScale);
      const integerText = rescaleIntegerText(decimalToIntegerText(decimal, parseScale), parseScale, scale);
      return codec.fromIntegerString(integerText);
    },
  });
}

/**
 * A formatter of values stored at `scale`, cached per codec and per locale, scales and grouping.
 * @example createFixedDecimalFormatter(2, "it-IT").format(123456n) // "1.234,56"
 */
export function createFixedDecimalFormatter(scale: number, locale?: string): FixedDecimalFormatter<bigint>;
export function createFixedDecimalFormatter<T>(
  scale: number,
  locale: string,
  codec: FixedDecimalCodec<T>,
  options?: FixedDecimalFormatterOptions,
): FixedDecimalFormatter<T>;
export function createFixedDecimalFormatter(
  scale: number,
  locale = "en-US",
  codec: FixedDecimalCodec<unknown> = bigintCodec,
  options: FixedDecimalFormatterOptions = {},
): FixedDecimalFormatter<unknown> {
  const displayScale = options.displayScale ?? scale;
  const useGrouping = options.useGrouping ?? true;
  checkDecimalScale(scale);
  checkDecimalScale(displayScale);
  let byArguments = formatters.get(codec);
  if (!byArguments) {
    byArguments = new Map();
    formatters.set(codec, byArguments);
  }
  const cacheKey = `${locale}:${scale}:${displayScale}:${useGrouping}`;
  let formatter = byArguments.get(cacheKey);
  if (!formatter) {
    formatter = buildFormatter(scale, locale, codec, displayScale, useGrouping);
    byArguments.set(cacheKey, formatter);
  }
  return formatter;
}
