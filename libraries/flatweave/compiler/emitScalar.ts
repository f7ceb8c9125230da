import { schemaError } from "../errors";
import type { ByteOrder } from "../schema/types";
import type { ScalarLayout } from "../ir/types";
import type { NormalizedParserOptions } from "./types";

/** True when values of this byte order are little-endian under the options. */
export function isLittle(order: ByteOrder, options: NormalizedParserOptions): boolean {
  switch (order) {
    case "little":
      return true;
    case "big":
      return false;
    case "message":
      return options.messageEndian === "little";
    case "producer-native":
      if (options.producerNativeEndian === undefined) {
        throw schemaError("producerNativeEndian is required by a native-endian schema type");
      }
      return options.producerNativeEndian === "little";
  }
}

/**
 * Folds the constant offsets of a generated position expression: "p + 8 + 4" reads "p + 12" and "p + 0"
 * reads "p" (every byte of a getter's code counts against what the engine inlines where it is read).
 */
export function foldOffsets(source: string): string {
  // A number that goes on ("4n", "4.5") or that a product, quotient or remainder binds ("4 * i") stays.
  const close = "(?![\\w.]| *[*/%])";
  const sum = new RegExp(`\\+ (\\d+) \\+ (\\d+)${close}`, "g");
  let folded = source;
  for (;;) {
    const next = folded.replace(sum, (_m, a: string, b: string) => `+ ${Number(a) + Number(b)}`);
    if (next === folded) break;
    folded = next;
  }
  return folded.replace(new RegExp(` \\+ 0${close}`, "g"), "");
}

const DATAVIEW_NAME: Partial<Record<ScalarLayout["code"], string>> = {
  i8: "Int8",
  u16: "Uint16",
  i16: "Int16",
  u32: "Uint32",
  i32: "Int32",
  u64: "BigUint64",
  i64: "BigInt64",
  f32: "Float32",
  f64: "Float64",
  char: "Uint32",
};

/** Source of an expression reading the scalar at position `p` (u8 array `b`, data view `dv`). */
export function readScalarSource(s: ScalarLayout, le: boolean, p: string): string {
  if (s.representation === "split-u32") {
    const [lo, hi] = le ? [0, 4] : [4, 0];
    return `{ upper: dv.getUint32(${p} + ${hi}, ${le}), lower: dv.getUint32(${p} + ${lo}, ${le}) }`;
  }
  switch (s.code) {
    case "u8":
      return `b[${p}]`;
    case "bool":
      return `b[${p}] !== 0`;
    case "u128":
    case "i128":
      return `rt.read128(dv, ${p}, ${le}, ${s.signed})`;
    default:
      return `dv.get${DATAVIEW_NAME[s.code] as string}(${p}, ${le})`;
  }
}

/** Ranges of the integer scalars that travel as numbers. */
export const INT_RANGE: Partial<Record<ScalarLayout["code"], [number, number]>> = {
  u8: [0, 0xff],
  i8: [-0x80, 0x7f],
  u16: [0, 0xffff],
  i16: [-0x8000, 0x7fff],
  u32: [0, 0xffffffff],
  i32: [-0x80000000, 0x7fffffff],
};

/** Ranges of the integer scalars that travel as big integers. */
export const BIG_RANGE: Partial<Record<ScalarLayout["code"], [bigint, bigint]>> = {
  u64: [0n, (1n << 64n) - 1n],
  i64: [-(1n << 63n), (1n << 63n) - 1n],
  u128: [0n, (1n << 128n) - 1n],
  i128: [-(1n << 127n), (1n << 127n) - 1n],
};

/** Source of a condition that is true when `v` is not an acceptable writer value. */
export function invalidScalarSource(s: ScalarLayout, v: string): string {
  if (s.representation === "split-u32") {
    return `(${v} === null || typeof ${v} !== "object" || !rt.isU32(${v}.upper) || !rt.isU32(${v}.lower))`;
  }
  const ints = INT_RANGE[s.code];
  if (ints !== undefined) return `!(Number.isInteger(${v}) && ${v} >= ${ints[0]} && ${v} <= ${ints[1]})`;
  const bigs = BIG_RANGE[s.code];
  if (bigs !== undefined) return `(typeof ${v} !== "bigint" || ${v} < ${bigs[0]}n || ${v} > ${bigs[1]}n)`;
  switch (s.code) {
    case "bool":
      return `typeof ${v} !== "boolean"`;
    case "char":
      return `!(Number.isInteger(${v}) && ${v} >= 0 && ${v} <= 0x10ffff && (${v} < 0xd800 || ${v} > 0xdfff))`;
    default:
      return `typeof ${v} !== "number"`;
  }
}

/** The writer's refusal message for a scalar. */
export function scalarInputMessage(s: ScalarLayout): string {
  return s.representation === "split-u32" ? "invalid split 64-bit integer input" : `invalid ${s.code} input`;
}

/** Source of a statement writing `v` at position `p` (u8 array `o`, data view `ov`). */
export function writeScalarSource(s: ScalarLayout, le: boolean, p: string, v: string): string {
  if (s.representation === "split-u32") {
    const [lo, hi] = le ? [0, 4] : [4, 0];
    return `ov.setUint32(${p} + ${lo}, ${v}.lower, ${le}); ov.setUint32(${p} + ${hi}, ${v}.upper, ${le});`;
  }
  switch (s.code) {
    case "u8":
      return `o[${p}] = ${v};`;
    case "bool":
      return `o[${p}] = ${v} ? 1 : 0;`;
    case "u128":
    case "i128":
      return `rt.write128(ov, ${p}, ${v}, ${le});`;
    default:
      return `ov.set${DATAVIEW_NAME[s.code] as string}(${p}, ${v}, ${le});`;
  }
}
