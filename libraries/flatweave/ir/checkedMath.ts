import { FlatweaveError, FlatweaveErrorCode } from "../errors";

const LIMIT = Number.MAX_SAFE_INTEGER;

function overflow(what: string): FlatweaveError {
  return new FlatweaveError(FlatweaveErrorCode.Overflow, `${what} overflow`);
}

/** a + b for non-negative sizes, refusing results beyond 2^53 - 1. */
export function checkedAdd(a: number, b: number, what: string): number {
  const sum = a + b;
  if (sum > LIMIT) throw overflow(what);
  return sum;
}

export function isPowerOfTwo(a: number): boolean {
  return Number.isSafeInteger(a) && a > 0 && Number.isInteger(Math.log2(a));
}

/** v rounded up to a multiple of the power of two a. */
export function alignUp(v: number, a: number, what = "alignment"): number {
  if (!isPowerOfTwo(a)) {
    throw new FlatweaveError(FlatweaveErrorCode.BadAlignment, "alignment is not a non-zero power of two");
  }
  const rem = v % a;
  return rem === 0 ? v : checkedAdd(v, a - rem, what);
}
