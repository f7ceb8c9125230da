import { typeLayoutError } from "../errors";

/** Reads the fields of one blob record, refusing to pass its end. */
export class BlobReader {
  readonly bytes: Uint8Array;
  readonly #dv: DataView;
  readonly #le: boolean;
  pos: number;
  end: number;

  constructor(bytes: Uint8Array, le: boolean, pos: number, end: number) {
    this.bytes = bytes;
    this.#dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.#le = le;
    this.pos = pos;
    this.end = end;
  }

  #take(n: number): number {
    if (this.pos + n > this.end) throw typeLayoutError("truncated TypeLayout record", this.pos);
    const at = this.pos;
    this.pos += n;
    return at;
  }

  u8(): number {
    return this.#dv.getUint8(this.#take(1));
  }

  u16(): number {
    return this.#dv.getUint16(this.#take(2), this.#le);
  }

  u32(): number {
    return this.#dv.getUint32(this.#take(4), this.#le);
  }

  u64(): bigint {
    return this.#dv.getBigUint64(this.#take(8), this.#le);
  }

  /** A u64 fact as a number; values beyond 2^53 - 1 become Infinity (as `safeNumber` makes them). */
  u64Number(): number {
    const at = this.#take(8);
    const low = this.#dv.getUint32(this.#le ? at : at + 4, this.#le);
    const high = this.#dv.getUint32(this.#le ? at + 4 : at, this.#le);
    return high > 0x1fffff ? Infinity : high * 4294967296 + low;
  }

  u128(): bigint {
    const at = this.#take(16);
    const dv = this.#dv;
    const le = this.#le;
    // Discriminants are nearly always small: no big-integer arithmetic for them.
    const low = dv.getUint32(le ? at : at + 12, le);
    if (
      dv.getUint32(le ? at + 4 : at + 8, le) === 0 &&
      dv.getUint32(le ? at + 8 : at + 4, le) === 0 &&
      dv.getUint32(le ? at + 12 : at, le) === 0
    ) {
      return smallBigInt(low);
    }
    const first = dv.getBigUint64(at, le);
    const second = dv.getBigUint64(at + 8, le);
    return le ? (second << 64n) | first : (first << 64n) | second;
  }

  /** u8 k, then k + 1 bytes. */
  name(): Uint8Array {
    const k = this.u8();
    const at = this.#take(k + 1);
    return this.bytes.subarray(at, at + k + 1);
  }

  get remaining(): number {
    return this.end - this.pos;
  }
}

const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const SMALL = Array.from({ length: 256 }, (_v, i) => BigInt(i));

/** A big integer of a non-negative safe integer, without allocating for the small ones. */
export function smallBigInt(value: number): bigint {
  return value < 256 ? (SMALL[value] as bigint) : BigInt(value);
}

/** u64 facts as numbers; values beyond 2^53 - 1 become Infinity so every bound check fails. */
export function safeNumber(value: bigint): number {
  return value > MAX_SAFE ? Infinity : Number(value);
}
