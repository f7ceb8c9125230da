// The two row shapes of the table benchmark, each with its flatweave schema, sample rows, the same rows
// for protobufjs, and a raw reader and writer of the flatweave bytes written by hand for that one shape.
import protobuf from "protobufjs";
import {
  enumType,
  layoutSchema,
  pooledRoot,
  pooledStr,
  scalars,
  sliceRef,
  structType,
  unit,
  type SchemaType,
  type SequenceView,
  type SplitInt64,
  type StructLayout,
} from "@vantrel/flatweave";

const le = scalars.little;
const TWO_32 = 4294967296;
const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const encoder = new TextEncoder();

/** A pooled string view as the benchmark reads it. */
interface Text {
  readonly value: string;
}

/** The rows of a parsed batch. */
export type Rows = SequenceView<Record<string, unknown>>;

/** What a reader gives back, so that no read can be optimised away. */
export const sink = { value: 0, text: "" };

export interface RowShape<Row> {
  readonly name: string;
  /** The batch root: a pooled root over a slice of rows, as table streams send them. */
  readonly schema: SchemaType;
  rows(count: number): Row[];
  /** protobufjs type of a batch ({ rows }) and the rows as its plain objects. */
  readonly proto: protobuf.Type;
  protoRows(rows: Row[]): Record<string, unknown>[];
  /** Reads every field of every row of a decoded protobufjs batch; int64 as numbers or as Long. */
  readProto(batch: { rows: Record<string, unknown>[] }, long: boolean): void;
  /**
   * Reads every row of a flatweave batch's views through one cursor; with `strings` false only their numbers.
   * Each shape has its own loop, as the raw readers do, so that its views stay monomorphic.
   */
  readViews(list: Rows, strings: boolean): void;
  /** Reads a flatweave batch straight from its bytes, building the same strings or only the numbers. */
  rawRead(bytes: Uint8Array, strings: boolean): void;
  /** Writes a batch as flatweave bytes, byte for byte what the compiled writer writes. */
  rawWrite(rows: Row[]): Uint8Array;
}

function offsets(schema: SchemaType): { at: (name: string) => number; size: number; alignment: number } {
  const layout = layoutSchema(schema).root as StructLayout;
  return {
    at: (name) => {
      const field = layout.fields.find((f) => f.name === name);
      if (field === undefined) throw new Error(`no field ${name}`);
      return field.offset;
    },
    size: layout.size,
    alignment: layout.alignment,
  };
}

const split = (value: number): SplitInt64 => ({
  upper: Math.floor(value / TWO_32) >>> 0,
  lower: value >>> 0,
});
const alignUp = (v: number, a: number): number => Math.ceil(v / a) * a;

// The raw readers decode the pool as flatweave's reader does: in pieces of about 48 KB cut before a lead
// byte, since one flat text of a large batch's pool would be a large object for the engine's collector,
// and ending a piece after a character past ASCII that at least 256 ASCII bytes follow, since the engine's
// decoder takes everything after a piece's first such character byte by byte.
const POOL_PIECE_BYTES = 49152;
const ASCII_CUT_BYTES = 256;
const rawPieces: string[] = [];
const rawStarts: number[] = [];
let rawCurrent = "";
let rawFrom = 0;
let rawTo = 0;
let rawPiece = 0;

/** The first byte of 0x80 or more in bytes[i, end), or end; ASCII is passed a word at a time. */
function nextHigh(bytes: Uint8Array, words: Uint32Array, head: number, i: number, end: number): number {
  for (; i < end && (i < head || ((i - head) & 3) !== 0); i++) if ((bytes[i] as number) >= 0x80) return i;
  const stop = (end - head) >> 2;
  let w = (i - head) >> 2;
  while (w < stop && ((words[w] as number) & 0x80808080) === 0) w++;
  for (i = Math.max(i, head + (w << 2)); i < end; i++) if ((bytes[i] as number) >= 0x80) return i;
  return end;
}

function decodeRawPool(bytes: Uint8Array): void {
  rawPieces.length = 0;
  rawStarts.length = 0;
  const n = bytes.length;
  const head = Math.min(n, (4 - (bytes.byteOffset & 3)) & 3);
  const words = new Uint32Array(bytes.buffer, bytes.byteOffset + head, (n - head) >> 2);
  let units = 0;
  let start = 0;
  const cut = (end: number): void => {
    const text = strictDecoder.decode(bytes.subarray(start, end));
    rawPieces.push(text);
    rawStarts.push(units);
    units += text.length;
    start = end;
  };
  // Where the last character past ASCII ended in the current piece.
  let afterWide = -1;
  let next = POOL_PIECE_BYTES;
  let i = 0;
  while (i < n) {
    let limit = Math.min(next, n);
    while (limit < n && ((bytes[limit] as number) & 0xc0) === 0x80) limit++;
    i = nextHigh(bytes, words, head, i, limit);
    if (afterWide > start && i - afterWide >= ASCII_CUT_BYTES) cut(afterWide);
    if (i >= limit) {
      if (limit > start) cut(limit);
      afterWide = -1;
      i = limit;
      next = limit + POOL_PIECE_BYTES;
      continue;
    }
    i++;
    while (i < n && ((bytes[i] as number) & 0xc0) === 0x80) i++;
    afterWide = i;
  }
  if (start < n) cut(n);
  rawStarts.push(units);
  rawCurrent = rawPieces[0] ?? "";
  rawFrom = 0;
  rawTo = rawStarts[1] ?? 0;
  rawPiece = 0;
}

/** Text [start, end) of the pool decoded last: most ranges fall in the piece read last, or the next. */
function rawText(start: number, end: number): string {
  if (start >= rawFrom && end <= rawTo) return rawCurrent.slice(start - rawFrom, end - rawFrom);
  let k = start >= rawFrom ? rawPiece : 0;
  while ((rawStarts[k + 1] as number) <= start && k < rawPieces.length - 1) k++;
  let text = "";
  for (let at = start; at < end; k++) {
    const from = rawStarts[k] as number;
    const to = rawStarts[k + 1] as number;
    rawCurrent = rawPieces[k] as string;
    rawFrom = from;
    rawTo = to;
    rawPiece = k;
    text += rawCurrent.slice(at - from, Math.min(end, to) - from);
    at = to;
  }
  return text;
}

/** Where the rows of a pooled batch are; with `strings`, its pool is decoded for `rawText`. */
function openBatch(bytes: Uint8Array, strings: boolean): { dv: DataView; rowsAt: number; count: number } {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const poolLength = dv.getUint32(8, true);
  const poolAt = dv.getUint32(0, true);
  if (strings) decodeRawPool(bytes.subarray(poolAt, poolAt + poolLength));
  const sliceAt = 16 + dv.getUint32(16, true);
  const count = dv.getUint32(sliceAt + 8, true);
  const rowsAt = count === 0 ? 0 : sliceAt + dv.getUint32(sliceAt, true);
  return { dv, rowsAt, count };
}

let scratch = new Uint8Array(0);
// The texts joined since the last piece was encoded, in a holder made for each batch: the engine records
// every store of a new text into a long-lived object, and a young holder's stores need no record.
let joined = { piece: "" };
let poolBytes = 0;
// Texts are joined and encoded by the engine a piece at a time, since one flat text of a large batch's
// whole pool would be a large object.
const PIECE_UNITS = 16384;

function encodePiece(): void {
  const piece = joined.piece;
  const room = poolBytes + piece.length * 3;
  if (scratch.length < room) {
    const grown = new Uint8Array(Math.max(room, scratch.length * 2));
    grown.set(scratch.subarray(0, poolBytes));
    scratch = grown;
  }
  poolBytes += encoder.encodeInto(piece, scratch.subarray(poolBytes)).written;
  joined.piece = "";
}

/** Starts the pool of a new batch. */
function poolBegin(): void {
  joined = { piece: "" };
  poolBytes = 0;
}

// The raw writers check their input as the compiled writer does, since refusing bad input is part of
// its work: rows are objects, numbers in range, texts are texts, variants known.
function refuse(what: string): never {
  throw new Error(`invalid ${what}`);
}
const u32 = (v: unknown): number =>
  Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 0xffffffff ? (v as number) : refuse("u32");
function split64(v: unknown): SplitInt64 {
  if (v === null || typeof v !== "object") refuse("split 64-bit integer");
  u32((v as SplitInt64).upper);
  u32((v as SplitInt64).lower);
  return v as SplitInt64;
}
function row<Row>(v: Row): Row {
  if (v === null || typeof v !== "object") refuse("row");
  return v;
}

/** Appends a text to the pool being written, rejecting text that would not survive UTF-8. */
function poolAdd(text: unknown): void {
  if (typeof text !== "string") refuse("text");
  if (!(text as unknown as { isWellFormed(): boolean }).isWellFormed())
    throw new Error("string contains an unpaired UTF-16 surrogate");
  const piece = joined.piece + text;
  joined.piece = piece;
  if (piece.length >= PIECE_UNITS) encodePiece();
}

/** Pool and positions of a batch: the pool's UTF-8 right after the root, the slice record, the rows. */
function layoutBatch(
  count: number,
  rowSize: number,
  rowAlignment: number,
): { out: Uint8Array; dv: DataView; rowsAt: number } {
  encodePiece();
  const poolLength = poolBytes;
  const sliceAt = alignUp(32 + poolLength, 8);
  const rowsAt = count === 0 ? sliceAt + 16 : alignUp(sliceAt + 16, rowAlignment);
  const out = new Uint8Array(count === 0 ? sliceAt + 16 : rowsAt + count * rowSize);
  const dv = new DataView(out.buffer);
  if (poolLength > 0) {
    dv.setUint32(0, 32, true);
    dv.setUint32(8, poolLength, true);
    out.set(scratch.subarray(0, poolLength), 32);
  }
  dv.setUint32(16, sliceAt - 16, true);
  if (count > 0) {
    dv.setUint32(sliceAt, rowsAt - sliceAt, true);
    dv.setUint32(sliceAt + 8, count, true);
  }
  return { out, dv, rowsAt };
}

// The six-field row of the stock list (articoli_main_page::get_giacenze).
interface StockRow {
  minimum_quantity: SplitInt64;
  quantity: SplitInt64;
  balance: SplitInt64;
  unit: string;
  code: string;
  description: string;
}

const stockRow = structType(
  "StockRow",
  {
    minimum_quantity: le.i64.split,
    quantity: le.i64.split,
    balance: le.i64.split,
    unit: pooledStr(),
    code: pooledStr(),
    description: pooledStr(),
  },
  { minimumAlignment: 8 },
);
const stockAt = offsets(stockRow);
const [sMin, sQty, sBal, sUnit, sCode, sDesc] = [
  "minimum_quantity",
  "quantity",
  "balance",
  "unit",
  "code",
  "description",
].map(stockAt.at) as [number, number, number, number, number, number];

const StockProto = new protobuf.Type("StockRow")
  .add(new protobuf.Field("minimumQuantity", 1, "int64"))
  .add(new protobuf.Field("quantity", 2, "int64"))
  .add(new protobuf.Field("balance", 3, "int64"))
  .add(new protobuf.Field("unit", 4, "string"))
  .add(new protobuf.Field("code", 5, "string"))
  .add(new protobuf.Field("description", 6, "string"));
const StockBatch = new protobuf.Type("StockBatch").add(new protobuf.Field("rows", 1, "StockRow", "repeated"));
new protobuf.Root().define("stock").add(StockProto).add(StockBatch);

const long = (v: unknown, asLong: boolean): number =>
  asLong ? (v as { low: number; high: number }).low + (v as { high: number }).high : (v as number);

export const stockShape: RowShape<StockRow> = {
  name: "stock row, 6 fields",
  schema: pooledRoot("PooledRoot", sliceRef(stockRow, "little")),
  rows: (count) =>
    Array.from({ length: count }, (_v, i) => ({
      minimum_quantity: split((i % 50) * 1000),
      quantity: split(((i * 7919) % 9_000_000) * 1000),
      balance: split(((i * 104_729) % 5_000_000) * 1000),
      unit: i % 3 === 0 ? "pz" : "kg",
      code: `ART-${String(i).padStart(6, "0")}`,
      description: `Vite M${(i % 24) + 3} zincata ${(i % 5) * 50 + 50}`,
    })),
  proto: StockBatch,
  protoRows: (rows) =>
    rows.map((r) => ({
      minimumQuantity: r.minimum_quantity.lower + r.minimum_quantity.upper * TWO_32,
      quantity: r.quantity.lower + r.quantity.upper * TWO_32,
      balance: r.balance.lower + r.balance.upper * TWO_32,
      unit: r.unit,
      code: r.code,
      description: r.description,
    })),
  readProto(batch, asLong) {
    for (const r of batch.rows) {
      sink.value += long(r.minimumQuantity, asLong) + long(r.quantity, asLong) + long(r.balance, asLong);
      const [u, c, d] = [r.unit as string, r.code as string, r.description as string];
      sink.value += u.length + c.length + d.length;
      sink.text = d;
    }
  },
  readViews(list, strings) {
    if (list.length === 0) return;
    const cursor = list.get(0);
    for (let i = 0; i < list.length; i++) {
      const r = list.getInto(i, cursor);
      const m = r.minimum_quantity as SplitInt64;
      const q = r.quantity as SplitInt64;
      const b = r.balance as SplitInt64;
      sink.value += m.lower + m.upper + q.lower + q.upper + b.lower + b.upper;
      if (!strings) continue;
      const description = (r.description as Text).value;
      sink.value += (r.unit as Text).value.length + (r.code as Text).value.length + description.length;
      sink.text = description;
    }
  },
  rawRead(bytes, strings) {
    const { dv, rowsAt, count } = openBatch(bytes, strings);
    for (let i = 0, p = rowsAt; i < count; i++, p += stockAt.size) {
      sink.value += dv.getUint32(p + sMin, true) + dv.getUint32(p + sMin + 4, true);
      sink.value += dv.getUint32(p + sQty, true) + dv.getUint32(p + sQty + 4, true);
      sink.value += dv.getUint32(p + sBal, true) + dv.getUint32(p + sBal + 4, true);
      if (!strings) continue;
      const ui = dv.getUint32(p + sUnit, true);
      const ci = dv.getUint32(p + sCode, true);
      const di = dv.getUint32(p + sDesc, true);
      const u = rawText(ui, ui + dv.getUint32(p + sUnit + 4, true));
      const c = rawText(ci, ci + dv.getUint32(p + sCode + 4, true));
      const d = rawText(di, di + dv.getUint32(p + sDesc + 4, true));
      sink.value += u.length + c.length + d.length;
      sink.text = d;
    }
  },
  rawWrite(rows) {
    poolBegin();
    for (const r of rows) {
      row(r);
      poolAdd(r.unit);
      poolAdd(r.code);
      poolAdd(r.description);
    }
    const { out, dv, rowsAt } = layoutBatch(rows.length, stockAt.size, stockAt.alignment);
    let index = 0;
    for (let i = 0, p = rowsAt; i < rows.length; i++, p += stockAt.size) {
      const r = rows[i] as StockRow;
      const m = split64(r.minimum_quantity);
      const q = split64(r.quantity);
      const b = split64(r.balance);
      dv.setUint32(p + sMin, m.lower, true);
      dv.setUint32(p + sMin + 4, m.upper, true);
      dv.setUint32(p + sQty, q.lower, true);
      dv.setUint32(p + sQty + 4, q.upper, true);
      dv.setUint32(p + sBal, b.lower, true);
      dv.setUint32(p + sBal + 4, b.upper, true);
      dv.setUint32(p + sUnit, index, true);
      dv.setUint32(p + sUnit + 4, r.unit.length, true);
      index += r.unit.length;
      dv.setUint32(p + sCode, index, true);
      dv.setUint32(p + sCode + 4, r.code.length, true);
      index += r.code.length;
      dv.setUint32(p + sDesc, index, true);
      dv.setUint32(p + sDesc + 4, r.description.length, true);
      index += r.description.length;
    }
    return out;
  },
};

// An eleven-field row: two ids, two quantities, six texts and an optional packed date.
interface WideRow {
  id: number;
  article_id: number;
  quantity: SplitInt64;
  reserved: SplitInt64;
  code: string;
  description: string;
  location: string;
  unit: string;
  supplier: string;
  note: string;
  updated: { variant: "None" } | { variant: "Some"; value: number };
}

const optionalDate = enumType(
  "OptionalDate",
  le.u8,
  { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: le.u32 } },
  { minimumAlignment: 4 },
);
const wideRow = structType(
  "WideRow",
  {
    id: le.u32,
    article_id: le.u32,
    quantity: le.i64.split,
    reserved: le.i64.split,
    code: pooledStr(),
    description: pooledStr(),
    location: pooledStr(),
    unit: pooledStr(),
    supplier: pooledStr(),
    note: pooledStr(),
    updated: optionalDate,
  },
  { minimumAlignment: 4 },
);
const wideAt = offsets(wideRow);
const [wId, wArticle, wQty, wRes, wText, wUpdated] = [
  "id",
  "article_id",
  "quantity",
  "reserved",
  "code",
  "updated",
].map(wideAt.at) as [number, number, number, number, number, number];
// The optional date's payload follows its one-byte tag at its own alignment.
const DATE_PAYLOAD = 4;

const WideProto = new protobuf.Type("WideRow")
  .add(new protobuf.Field("id", 1, "uint32"))
  .add(new protobuf.Field("articleId", 2, "uint32"))
  .add(new protobuf.Field("quantity", 3, "int64"))
  .add(new protobuf.Field("reserved", 4, "int64"))
  .add(new protobuf.Field("code", 5, "string"))
  .add(new protobuf.Field("description", 6, "string"))
  .add(new protobuf.Field("location", 7, "string"))
  .add(new protobuf.Field("unit", 8, "string"))
  .add(new protobuf.Field("supplier", 9, "string"))
  .add(new protobuf.Field("note", 10, "string"))
  .add(new protobuf.Field("updated", 11, "uint32", "optional"));
const WideBatch = new protobuf.Type("WideBatch").add(new protobuf.Field("rows", 1, "WideRow", "repeated"));
new protobuf.Root().define("wide").add(WideProto).add(WideBatch);

export const wideShape: RowShape<WideRow> = {
  name: "wide row, 11 fields",
  schema: pooledRoot("PooledRoot", sliceRef(wideRow, "little")),
  rows: (count) =>
    Array.from({ length: count }, (_v, i) => ({
      id: i + 1,
      article_id: 100_000 + i,
      quantity: split((i * 7919) % 1_000_000),
      reserved: split(i % 97),
      code: `ART-${String(i).padStart(6, "0")}`,
      description: `Vite a testa esagonale M${(i % 24) + 3} zincata, confezione da ${(i % 5) * 50 + 50}`,
      location: `Magazzino ${(i % 4) + 1} - scaffale ${String.fromCharCode(65 + (i % 26))}${i % 40}`,
      unit: i % 3 === 0 ? "pz" : "kg",
      supplier: `Fornitore ${(i % 150) + 1} S.p.A.`,
      note: i % 10 === 0 ? "Verificare lotto è urgente" : "",
      updated:
        i % 4 === 0
          ? { variant: "None" }
          : { variant: "Some", value: (2026 << 9) | (((i % 12) + 1) << 5) | ((i % 28) + 1) },
    })),
  proto: WideBatch,
  protoRows: (rows) =>
    rows.map((r) => ({
      id: r.id,
      articleId: r.article_id,
      quantity: r.quantity.lower + r.quantity.upper * TWO_32,
      reserved: r.reserved.lower + r.reserved.upper * TWO_32,
      code: r.code,
      description: r.description,
      location: r.location,
      unit: r.unit,
      supplier: r.supplier,
      note: r.note,
      ...(r.updated.variant === "Some" ? { updated: r.updated.value } : {}),
    })),
  readProto(batch, asLong) {
    for (const r of batch.rows) {
      sink.value += (r.id as number) + (r.articleId as number);
      sink.value += long(r.quantity, asLong) + long(r.reserved, asLong);
      sink.value += (r.code as string).length + (r.description as string).length;
      sink.value += (r.location as string).length + (r.unit as string).length;
      sink.value += (r.supplier as string).length + (r.note as string).length;
      if (r.updated !== undefined && r.updated !== null) sink.value += r.updated as number;
      sink.text = r.description as string;
    }
  },
  readViews(list, strings) {
    if (list.length === 0) return;
    const cursor = list.get(0);
    for (let i = 0; i < list.length; i++) {
      const r = list.getInto(i, cursor);
      const q = r.quantity as SplitInt64;
      const s = r.reserved as SplitInt64;
      sink.value += (r.id as number) + (r.article_id as number) + q.lower + q.upper + s.lower + s.upper;
      const updated = r.updated as { variant: string; value: unknown };
      if (updated.variant === "Some") sink.value += updated.value as number;
      if (!strings) continue;
      const description = (r.description as Text).value;
      sink.value += (r.code as Text).value.length + description.length + (r.location as Text).value.length;
      sink.value += (r.unit as Text).value.length + (r.supplier as Text).value.length;
      sink.value += (r.note as Text).value.length;
      sink.text = description;
    }
  },
  rawRead(bytes, strings) {
    const { dv, rowsAt, count } = openBatch(bytes, strings);
    for (let i = 0, p = rowsAt; i < count; i++, p += wideAt.size) {
      sink.value += dv.getUint32(p + wId, true) + dv.getUint32(p + wArticle, true);
      sink.value += dv.getUint32(p + wQty, true) + dv.getUint32(p + wQty + 4, true);
      sink.value += dv.getUint32(p + wRes, true) + dv.getUint32(p + wRes + 4, true);
      if (dv.getUint8(p + wUpdated) === 1) sink.value += dv.getUint32(p + wUpdated + DATE_PAYLOAD, true);
      if (!strings) continue;
      let description = "";
      for (let s = 0; s < 6; s++) {
        const at = p + wText + s * 8;
        const index = dv.getUint32(at, true);
        const text = rawText(index, index + dv.getUint32(at + 4, true));
        if (s === 1) description = text;
        sink.value += text.length;
      }
      sink.text = description;
    }
  },
  rawWrite(rows) {
    poolBegin();
    for (const r of rows) {
      row(r);
      poolAdd(r.code);
      poolAdd(r.description);
      poolAdd(r.location);
      poolAdd(r.unit);
      poolAdd(r.supplier);
      poolAdd(r.note);
    }
    const { out, dv, rowsAt } = layoutBatch(rows.length, wideAt.size, wideAt.alignment);
    let index = 0;
    const text = (p: number, value: string): void => {
      dv.setUint32(p, index, true);
      dv.setUint32(p + 4, value.length, true);
      index += value.length;
    };
    for (let i = 0, p = rowsAt; i < rows.length; i++, p += wideAt.size) {
      const r = rows[i] as WideRow;
      const q = split64(r.quantity);
      const s = split64(r.reserved);
      dv.setUint32(p + wId, u32(r.id), true);
      dv.setUint32(p + wArticle, u32(r.article_id), true);
      dv.setUint32(p + wQty, q.lower, true);
      dv.setUint32(p + wQty + 4, q.upper, true);
      dv.setUint32(p + wRes, s.lower, true);
      dv.setUint32(p + wRes + 4, s.upper, true);
      text(p + wText, r.code);
      text(p + wText + 8, r.description);
      text(p + wText + 16, r.location);
      text(p + wText + 24, r.unit);
      text(p + wText + 32, r.supplier);
      text(p + wText + 40, r.note);
      const updated = row(r.updated);
      if (updated.variant === "Some") {
        dv.setUint8(p + wUpdated, 1);
        dv.setUint32(p + wUpdated + DATE_PAYLOAD, u32(updated.value), true);
      } else if (updated.variant !== "None") refuse("variant");
    }
    return out;
  },
};
