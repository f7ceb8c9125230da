import type { ScalarLayout } from "../../ir/types";
import { read128, write128 } from "../../runtime/checks";
import { BIG_RANGE, INT_RANGE } from "../emitScalar";

export type ScalarRead = (b: Uint8Array, dv: DataView, p: number) => unknown;
export type ScalarWrite = (o: Uint8Array, ov: DataView, p: number, v: unknown) => void;

/** Closure form of a scalar read, the same as the generated expression. */
export function scalarRead(s: ScalarLayout, le: boolean): ScalarRead {
  if (s.representation === "split-u32") {
    const [lo, hi] = le ? [0, 4] : [4, 0];
    return (_b, dv, p) => ({ upper: dv.getUint32(p + hi, le), lower: dv.getUint32(p + lo, le) });
  }
  switch (s.code) {
    case "u8":
      return (b, _dv, p) => b[p];
    case "bool":
      return (b, _dv, p) => b[p] !== 0;
    case "i8":
      return (_b, dv, p) => dv.getInt8(p);
    case "u16":
      return (_b, dv, p) => dv.getUint16(p, le);
    case "i16":
      return (_b, dv, p) => dv.getInt16(p, le);
    case "u32":
    case "char":
      return (_b, dv, p) => dv.getUint32(p, le);
    case "i32":
      return (_b, dv, p) => dv.getInt32(p, le);
    case "u64":
      return (_b, dv, p) => dv.getBigUint64(p, le);
    case "i64":
      return (_b, dv, p) => dv.getBigInt64(p, le);
    case "f32":
      return (_b, dv, p) => dv.getFloat32(p, le);
    case "f64":
      return (_b, dv, p) => dv.getFloat64(p, le);
    case "u128":
    case "i128":
      return (_b, dv, p) => read128(dv, p, le, s.signed);
  }
}

/** Closure form of a scalar write. */
export function scalarWrite(s: ScalarLayout, le: boolean): ScalarWrite {
  if (s.representation === "split-u32") {
    const [lo, hi] = le ? [0, 4] : [4, 0];
    return (_o, ov, p, v) => {
      const split = v as { upper: number; lower: number };
      ov.setUint32(p + lo, split.lower, le);
      ov.setUint32(p + hi, split.upper, le);
    };
  }
  switch (s.code) {
    case "u8":
      return (o, _ov, p, v) => void (o[p] = v as number);
    case "bool":
      return (o, _ov, p, v) => void (o[p] = v === true ? 1 : 0);
    case "i8":
      return (_o, ov, p, v) => ov.setInt8(p, v as number);
    case "u16":
      return (_o, ov, p, v) => ov.setUint16(p, v as number, le);
    case "i16":
      return (_o, ov, p, v) => ov.setInt16(p, v as number, le);
    case "u32":
    case "char":
      return (_o, ov, p, v) => ov.setUint32(p, v as number, le);
    case "i32":
      return (_o, ov, p, v) => ov.setInt32(p, v as number, le);
    case "u64":
      return (_o, ov, p, v) => ov.setBigUint64(p, v as bigint, le);
    case "i64":
      return (_o, ov, p, v) => ov.setBigInt64(p, v as bigint, le);
    case "f32":
      return (_o, ov, p, v) => ov.setFloat32(p, v as number, le);
    case "f64":
      return (_o, ov, p, v) => ov.setFloat64(p, v as number, le);
    case "u128":
    case "i128":
      return (_o, ov, p, v) => write128(ov, p, v as bigint, le);
  }
}

function isU32(v: unknown): boolean {
  return Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 0xffffffff;
}

/** Closure form of the writer's value check: true when `v` is refused. */
export function scalarInvalid(s: ScalarLayout): (v: unknown) => boolean {
  if (s.representation === "split-u32") {
    return (v) =>
      v === null ||
      typeof v !== "object" ||
      !isU32((v as { upper?: unknown }).upper) ||
      !isU32((v as { lower?: unknown }).lower);
  }
  const ints = INT_RANGE[s.code];
  if (ints !== undefined)
    return (v) => !(Number.isInteger(v) && (v as number) >= ints[0] && (v as number) <= ints[1]);
  const bigs = BIG_RANGE[s.code];
  if (bigs !== undefined) return (v) => typeof v !== "bigint" || v < bigs[0] || v > bigs[1];
  if (s.code === "bool") return (v) => typeof v !== "boolean";
  if (s.code === "char") {
    return (v) =>
      !(
        Number.isInteger(v) &&
        (v as number) >= 0 &&
        (v as number) <= 0x10ffff &&
        ((v as number) < 0xd800 || (v as number) > 0xdfff)
      );
  }
  return (v) => typeof v !== "number";
}
