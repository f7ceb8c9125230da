import { TavixError, TavixRangeError } from "./errors";

const HEX_64 = /^[0-9a-f]{64}$/;
const DECIMAL = /^[1-9][0-9]*$/;
const U64_MAX = (1n << 64n) - 1n;
/** Largest route number and credit count: a u32. */
export const U32_MAX = 0xffffffff;

export function isCanonicalHex(value: unknown): value is string {
  return typeof value === "string" && HEX_64.test(value);
}

export function isU32(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= U32_MAX;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Checks 64 lowercase hexadecimal digits, failing with the given message. */
export function requireHex(value: unknown, code: string, message: string): string {
  if (!isCanonicalHex(value)) throw new TavixError(code, message);
  return value;
}

/** Checks a canonical decimal u64 text (no sign, no leading zero, at most 2^64 − 1). */
export function requireStableId(value: unknown, subject: "manifest endpoint" | "generated endpoint"): string {
  if (typeof value !== "string" || !DECIMAL.test(value)) {
    throw new TavixError("STABLE_ID", `${subject} stable ID is not canonical`);
  }
  if (BigInt(value) > U64_MAX) throw new TavixError("STABLE_ID", `${subject} stable ID exceeds u64`);
  return value;
}

/** Checks a request's route and body length before anything is reserved. */
export function checkRequestShape(route: number, bodyLength: number, maximumMessageBytes: number): void {
  if (!isU32(route)) throw new TavixRangeError("ROUTE", "Tavix function index must be a u32");
  if (!Number.isSafeInteger(bodyLength) || bodyLength < 0 || bodyLength > maximumMessageBytes) {
    throw new TavixRangeError("BODY_TOO_LARGE", "Tavix body exceeds maximumMessageBytes");
  }
}
