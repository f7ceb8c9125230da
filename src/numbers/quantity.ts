import {
  bigintCodec,
  createFixedDecimalFormatter,
  parseFixedDecimal,
  splitI64Codec,
  type FixedDecimalCodec,
  type FixedDecimalFormatter,
  type SplitInt64,
} from "@vantrel/plinthkit";

/** A signed 64-bit count of units of ten to the minus quantity scale. */
export type Quantity = bigint | SplitInt64;

/** Largest quantity the server stores. */
export const maxQuantity = 9223372036854775807n;
const MIN_QUANTITY = -9223372036854775808n;
// The session's scales stay small so that every quantity keeps whole units in 64 bits.
const MAX_QUANTITY_SCALE = 8;
// Above this magnitude a double no longer holds every integer exactly.
const MAX_EXACT_NUMBER = Number.MAX_SAFE_INTEGER;

interface QuantityPrecision {
  readonly scale: number;
  readonly displayScale: number;
  readonly factor: bigint;
  readonly bigintFormatter: FixedDecimalFormatter<bigint>;
  readonly splitFormatter: FixedDecimalFormatter<SplitInt64>;
}

let precision: QuantityPrecision | undefined;

function checkRange(value: bigint): bigint {
  if (value > maxQuantity || value < MIN_QUANTITY) throw new RangeError("Quantità fuori intervallo");
  return value;
}

/** `bigintCodec` that refuses values outside the 64-bit signed range. */
export const quantityCodec: FixedDecimalCodec<bigint> = Object.freeze({
  toIntegerString: bigintCodec.toIntegerString,
  fromIntegerString: (text: string): bigint => checkRange(bigintCodec.fromIntegerString(text)),
});

function isValidScale(scale: number): boolean {
  return Number.isInteger(scale) && scale >= 0 && scale <= MAX_QUANTITY_SCALE;
}

function currentPrecision(): QuantityPrecision {
  if (!precision) throw new Error("Precisione quantità non ricevuta dal server");
  return precision;
}

/** Stores the session's quantity scale and display scale (each 0 to 8), received after login. */
export function setQuantityPrecision(scale: number, displayScale: number): void {
  if (!isValidScale(scale)) throw new RangeError("Precisione quantità non valida");
  if (!isValidScale(displayScale)) throw new RangeError("Precisione visualizzata non valida");
  precision = Object.freeze({
    scale,
    displayScale,
    factor: 10n ** BigInt(scale),
    bigintFormatter: createFixedDecimalFormatter(scale, "it-IT", bigintCodec, { displayScale }),
    splitFormatter: createFixedDecimalFormatter(scale, "it-IT", splitI64Codec, { displayScale }),
  });
}

/** Digits kept by a stored quantity. */
export function quantityScale(): number {
  return currentPrecision().scale;
}

/** Digits shown of a quantity. */
export function quantityDisplayScale(): number {
  if (!precision) throw new Error("Precisione visualizzata non ricevuta dal server");
  return precision.displayScale;
}

/** The Italian display text of a quantity. */
export function formatQuantity(quantity: Quantity): string {
  const { bigintFormatter, splitFormatter } = currentPrecision();
  return typeof quantity === "bigint" ? bigintFormatter.format(quantity) : splitFormatter.format(quantity);
}

/** A quantity as a big integer. */
export function quantityToBigInt(quantity: Quantity): bigint {
  if (typeof quantity === "bigint") return quantity;
  return (BigInt(quantity.upper | 0) << 32n) + BigInt(quantity.lower >>> 0);
}

export function isQuantityZero(quantity: Quantity): boolean {
  return typeof quantity === "bigint" ? quantity === 0n : quantity.upper === 0 && quantity.lower === 0;
}

/** Writes a number's shortest text ("1e-7", "1.5e+20") as plain decimal digits. */
function plainDecimalText(value: number): string {
  const text = String(value);
  const match = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const digits = (match[2] ?? "") + (match[3] ?? "");
  const point = (match[2] ?? "").length + Number(match[4]);
  if (point <= 0) return `${match[1]}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return match[1] + digits + "0".repeat(point - digits.length);
  return `${match[1]}${digits.slice(0, point)}.${digits.slice(point)}`;
}

/** A number to a quantity at the session's scale, rounded half to even. */
export function quantityFromNumber(value: number): bigint {
  if (!Number.isFinite(value) || Math.abs(value) > MAX_EXACT_NUMBER) {
    throw new RangeError("Use a text cell for quantities outside the exact numeric range");
  }
  return parseFixedDecimal(plainDecimalText(value), quantityScale(), quantityCodec);
}

/** Italian quantity text ("1.234,5") at the full quantity scale; blank text gives null. */
export function parseQuantity(text: string): bigint | null {
  return createFixedDecimalFormatter(quantityScale(), "it-IT", quantityCodec).parse(text);
}

/** `a / b` rounded half to even. */
export function divideRoundHalfEven(a: bigint, b: bigint): bigint {
  if (b === 0n) throw new RangeError("Divisione per zero");
  const dividend = a < 0n ? -a : a;
  const divisor = b < 0n ? -b : b;
  let quotient = dividend / divisor;
  const twiceRemainder = (dividend % divisor) * 2n;
  if (twiceRemainder > divisor || (twiceRemainder === divisor && quotient % 2n === 1n)) quotient += 1n;
  return a < 0n !== b < 0n ? -quotient : quotient;
}

/** The product of two quantities at the quantity scale. */
export function multiplyQuantities(a: Quantity, b: Quantity): bigint {
  const { factor } = currentPrecision();
  return checkRange(divideRoundHalfEven(quantityToBigInt(a) * quantityToBigInt(b), factor));
}

/** A quantity as a double, for costs and ratios; not exact. */
export function quantityToNumber(quantity: Quantity): number {
  return Number(quantityToBigInt(quantity)) / Number(currentPrecision().factor);
}
