import type { ByteOrder, ScalarCode, ScalarType, UnitType } from "./types";

interface ScalarInfo {
  readonly size: number;
  readonly message: number;
  readonly integer: boolean;
  readonly signed: boolean;
}

/** Size (= alignment) and message-family intrinsic code of each scalar. */
export const SCALAR_INFO: Readonly<Record<ScalarCode, ScalarInfo>> = Object.freeze({
  u8: { size: 1, message: 0, integer: true, signed: false },
  i8: { size: 1, message: 1, integer: true, signed: true },
  u16: { size: 2, message: 2, integer: true, signed: false },
  i16: { size: 2, message: 3, integer: true, signed: true },
  u32: { size: 4, message: 4, integer: true, signed: false },
  i32: { size: 4, message: 5, integer: true, signed: true },
  u64: { size: 8, message: 6, integer: true, signed: false },
  i64: { size: 8, message: 7, integer: true, signed: true },
  u128: { size: 16, message: 8, integer: true, signed: false },
  i128: { size: 16, message: 9, integer: true, signed: true },
  f32: { size: 4, message: 10, integer: false, signed: true },
  f64: { size: 8, message: 11, integer: false, signed: true },
  bool: { size: 1, message: 12, integer: false, signed: false },
  char: { size: 4, message: 14, integer: false, signed: false },
});

export const SCALAR_CODES = Object.freeze(Object.keys(SCALAR_INFO) as ScalarCode[]);

export const UNIT_INTRINSIC = 13;

/** Endian markers: zero-size intrinsics that only appear as arguments of relative references. */
export const ENDIAN_MARKERS: Readonly<Record<ByteOrder, number>> = Object.freeze({
  message: 64,
  little: 65,
  big: 66,
  "producer-native": 67,
});

const FAMILY_BASE = { little: 16, big: 32, "producer-native": 48 } as const;

const ADAPTIVE_CODES = { u64: 68, i64: 69, f64: 70, u128: 71, i128: 72 } as const;

function familyCode(code: ScalarCode, order: ByteOrder): number {
  const info = SCALAR_INFO[code];
  if (order === "message") return info.message;
  // The fixed-order families have no unit, so char takes the slot of code 13.
  return FAMILY_BASE[order] + (code === "char" ? 13 : info.message);
}

function makeScalar(code: ScalarCode, byteOrder: ByteOrder, intrinsicCode: number): ScalarType {
  const info = SCALAR_INFO[code];
  const base = {
    kind: "scalar" as const,
    code,
    byteOrder,
    intrinsicCode,
    integer: info.integer,
    signed: info.signed,
  };
  if (code !== "u64" && code !== "i64") return Object.freeze({ ...base, representation: "value" });
  const split = Object.freeze({ ...base, representation: "split-u32" as const });
  return Object.freeze({ ...base, representation: "value", split });
}

/** A 64-bit integer entry, which also has its split form. */
export type SplittableScalar = ScalarType & { readonly split: ScalarType };
type Family = { readonly [K in ScalarCode]: K extends "u64" | "i64" ? SplittableScalar : ScalarType };

function family(order: ByteOrder): Family {
  const entries = SCALAR_CODES.map((code) => [code, makeScalar(code, order, familyCode(code, order))]);
  return Object.freeze(Object.fromEntries(entries) as Family);
}

/** The unit node: size 0, alignment 1. */
export const unit: UnitType = Object.freeze({ kind: "unit", intrinsicCode: UNIT_INTRINSIC });

const adaptive = Object.freeze(
  Object.fromEntries(
    Object.entries(ADAPTIVE_CODES).map(([code, intrinsic]) => [
      code,
      makeScalar(code as ScalarCode, "message", intrinsic),
    ]),
  ) as {
    readonly u64: SplittableScalar;
    readonly i64: SplittableScalar;
    readonly f64: ScalarType;
    readonly u128: ScalarType;
    readonly i128: ScalarType;
  },
);

/** The scalar catalogue: the message-order family at the top, then the fixed-order families. */
export const scalars = Object.freeze({
  ...family("message"),
  unit,
  little: family("little"),
  big: family("big"),
  native: family("producer-native"),
  adaptive,
});

/** Catalogue size of an intrinsic code (scalars, unit, endian markers), or undefined for reserved codes. */
export function intrinsicSize(code: number): number | undefined {
  if (code === UNIT_INTRINSIC || (code >= 64 && code <= 67)) return 0;
  const scalar = scalarByIntrinsic(code);
  return scalar === undefined ? undefined : SCALAR_INFO[scalar.code].size;
}

const BY_INTRINSIC = new Map<number, ScalarType>();
for (const fam of [family("message"), scalars.little, scalars.big, scalars.native, adaptive]) {
  for (const scalar of Object.values(fam)) BY_INTRINSIC.set(scalar.intrinsicCode, scalar);
}

export function scalarByIntrinsic(code: number): ScalarType | undefined {
  return BY_INTRINSIC.get(code);
}
