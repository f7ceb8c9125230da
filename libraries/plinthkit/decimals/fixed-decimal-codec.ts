/** A 64-bit two's-complement integer as two unsigned 32-bit words, as table rows carry it. */
export interface SplitInt64 {
  readonly upper: number;
  readonly lower: number;
}

/** Converts between a stored fixed-point integer and its canonical integer text. */
export interface FixedDecimalCodec<T> {
  toIntegerString(value: T): string;
  fromIntegerString(text: string): T;
}

const WORD = 4294967296;
const GROUP = 1_000_000;
const CANONICAL_DIGITS = /^(0|[1-9]\d*)$/;
const MAX_POSITIVE = "9223372036854775807";
const MAX_NEGATIVE = "9223372036854775808";

/** Stored integers as big integers. */
export const bigintCodec: FixedDecimalCodec<bigint> = Object.freeze({
  toIntegerString: (value: bigint): string => value.toString(),
  fromIntegerString: (text: string): bigint => BigInt(text),
});

function negate(upper: number, lower: number): [number, number] {
  return [((~upper >>> 0) + (lower === 0 ? 1 : 0)) >>> 0, -lower >>> 0];
}

function splitToIntegerString(value: SplitInt64): string {
  let upper = value.upper >>> 0;
  let lower = value.lower >>> 0;
  const negative = upper >= 0x80000000;
  if (negative) [upper, lower] = negate(upper, lower);
  let groups = "";
  // Long division by 10^6 on the two words; the carry stays below 2^53, so doubles are exact.
  while (upper !== 0) {
    const carry = (upper % GROUP) * WORD + lower;
    upper = Math.floor(upper / GROUP);
    lower = Math.floor(carry / GROUP);
    groups = String(carry % GROUP).padStart(6, "0") + groups;
  }
  return (negative ? "-" : "") + String(lower) + groups;
}

function splitFromIntegerString(text: string): SplitInt64 {
  const negative = text.startsWith("-");
  const digits = negative ? text.slice(1) : text;
  const limit = negative ? MAX_NEGATIVE : MAX_POSITIVE;
  if (
    !CANONICAL_DIGITS.test(digits) ||
    digits.length > limit.length ||
    (digits.length === limit.length && digits > limit)
  ) {
    throw new RangeError("Decimal value exceeds the integer storage range");
  }
  let upper = 0;
  let lower = 0;
  for (let index = 0; index < digits.length; index += 1) {
    const next = lower * 10 + (digits.charCodeAt(index) - 48);
    lower = next % WORD;
    upper = (upper * 10 + Math.floor(next / WORD)) % WORD;
  }
  if (negative) [upper, lower] = negate(upper, lower);
  return { upper, lower };
}

/** Stored integers as `SplitInt64` words, worked on with double arithmetic only. */
export const splitI64Codec: FixedDecimalCodec<SplitInt64> = Object.freeze({
  toIntegerString: splitToIntegerString,
  fromIntegerString: splitFromIntegerString,
});
