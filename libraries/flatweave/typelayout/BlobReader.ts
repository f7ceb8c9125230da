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

  u128(): bigint {
    const at = this.#take(16);
    const first = this.#dv.getBigUint64(at, this.#le);
    const second = this.#dv.getBigUint64(at + 8, this.#le);
    return this.#le ? (second << 64n) | first : (first << 64n) | second;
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

/** u64 facts as numbers; values beyond 2^53 - 1 become Infinity so every bound check fails. */
export function safeNumber(value: bigint): number {
  return value > BigInt(Number.MAX_SAFE_INTEGER) ? Infinity : Number(value);
}
