/** Test helper: a zeroed message of `length` bytes with little-endian words placed at positions. */
export function message(
  length: number,
  words: readonly [position: number, width: 1 | 4 | 8, value: number | bigint][],
): Uint8Array {
  const bytes = new Uint8Array(length);
  const dv = new DataView(bytes.buffer);
  for (const [position, width, value] of words) {
    if (width === 1) dv.setUint8(position, Number(value));
    else if (width === 4) dv.setUint32(position, Number(value), true);
    else dv.setBigInt64(position, BigInt(value), true);
  }
  return bytes;
}

/** The code, message and offset of the FlatweaveError a call throws. */
export function failure(run: () => unknown): { code: string; message: string; offset?: number } {
  try {
    run();
  } catch (error) {
    const e = error as { name?: string; code?: string; message: string; offset?: number };
    if (e.name !== "FlatweaveError") throw error;
    return { code: e.code as string, message: e.message, offset: e.offset };
  }
  throw new Error("expected a FlatweaveError");
}
