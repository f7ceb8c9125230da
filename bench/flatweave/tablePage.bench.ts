// Side-by-side figures for one table page of 10,000 rows: flatweave lazy views against protobufjs decoding
// its own encoding and a raw DataView scan of the flatweave bytes; then the writers. Run with
// `npx vitest bench --run bench/flatweave`; vitest prints each group's ratios.
import protobuf from "protobufjs";
import { bench, describe } from "vitest";
import {
  compileParser,
  enumType,
  layoutSchema,
  padded,
  pooledRoot,
  pooledStr,
  scalars,
  sliceRef,
  structType,
  unit,
  type PooledStr,
  type SequenceView,
  type SplitInt64,
  type StructLayout,
} from "@vantrel/flatweave";

const ROWS = 10_000;
const le = scalars.little;

const optionalDate = enumType(
  "OptionalDate",
  le.u8,
  { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: le.u32 } },
  { minimumAlignment: 4 },
);
const row = structType(
  "StockRow",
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
const page = pooledRoot(
  "PooledRoot",
  structType(
    "StockPage",
    { rows: sliceRef(row, "little"), total: padded(le.u32, 4) },
    { minimumAlignment: 8 },
  ),
);
const parser = compileParser(page);

interface Row {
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
  updated: { variant: string; value?: number };
}

const rows: Row[] = Array.from({ length: ROWS }, (_v, i) => ({
  id: i + 1,
  article_id: 100_000 + i,
  quantity: { upper: 0, lower: (i * 7919) % 1_000_000 },
  reserved: { upper: 0, lower: i % 97 },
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
}));
const value = { rows, total: ROWS };
const bytes = parser.serialize(value);

const Row = new protobuf.Type("Row")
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
const Page = new protobuf.Type("Page")
  .add(new protobuf.Field("rows", 1, "Row", "repeated"))
  .add(new protobuf.Field("total", 2, "uint32"));
new protobuf.Root().define("bench").add(Row).add(Page);
const protoValue = {
  rows: rows.map((r) => ({
    id: r.id,
    articleId: r.article_id,
    quantity: r.quantity.lower,
    reserved: r.reserved.lower,
    code: r.code,
    description: r.description,
    location: r.location,
    unit: r.unit,
    supplier: r.supplier,
    note: r.note,
    updated: r.updated.value,
  })),
  total: ROWS,
};
const protoBytes = Page.encode(Page.fromObject(protoValue)).finish();

interface RowView {
  id: number;
  article_id: number;
  quantity: SplitInt64;
  reserved: SplitInt64;
  code: PooledStr;
  description: PooledStr;
  location: PooledStr;
  unit: PooledStr;
  supplier: PooledStr;
  note: PooledStr;
  updated: { variant: string; value: number | undefined };
}

let sink = 0;

function readViews(): void {
  const view = parser.parse(bytes) as { rows: SequenceView<RowView> };
  const list = view.rows;
  const cursor = list.get(0);
  for (let i = 0; i < list.length; i++) {
    const r = list.getInto(i, cursor);
    sink += r.id + r.article_id + r.quantity.lower + r.reserved.lower;
    sink += r.code.value.length + r.description.value.length + r.location.value.length;
    sink += r.unit.value.length + r.supplier.value.length + r.note.value.length;
    if (r.updated.variant === "Some") sink += r.updated.value as number;
  }
}

function readProto(): void {
  const decoded = Page.decode(protoBytes) as unknown as { rows: Record<string, unknown>[] };
  for (const r of decoded.rows) {
    sink += (r.id as number) + (r.articleId as number) + Number(r.quantity) + Number(r.reserved);
    sink += (r.code as string).length + (r.description as string).length + (r.location as string).length;
    sink += (r.unit as string).length + (r.supplier as string).length + (r.note as string).length;
    if (r.updated !== undefined) sink += r.updated as number;
  }
}

// Row positions from the local layout; the scan follows the same references the views do.
const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
const rowLayout = layoutSchema(row).root as StructLayout;
const rowStride = rowLayout.size;
const at = (name: string): number => rowLayout.fields.find((f) => f.name === name)?.offset ?? 0;
const [quantityAt, reservedAt, firstTextAt, updatedAt] = [
  at("quantity"),
  at("reserved"),
  at("code"),
  at("updated"),
];
function scanRaw(): void {
  const pageAt = 16 + Number(dv.getBigInt64(16, true));
  const rowsAt = pageAt + Number(dv.getBigInt64(pageAt, true));
  const count = Number(dv.getBigUint64(pageAt + 8, true));
  for (let i = 0; i < count; i++) {
    const p = rowsAt + i * rowStride;
    sink += dv.getUint32(p, true) + dv.getUint32(p + 4, true);
    sink += dv.getUint32(p + quantityAt, true) + dv.getUint32(p + reservedAt, true);
    for (let s = 0; s < 6; s++) sink += dv.getUint32(p + firstTextAt + s * 8 + 4, true);
    if (dv.getUint8(p + updatedAt) === 1) sink += dv.getUint32(p + updatedAt + 4, true);
  }
}

describe(`read a ${ROWS}-row pooled table page`, () => {
  bench("flatweave lazy views", readViews);
  bench("protobufjs decode", readProto);
  bench("raw DataView scan", scanRaw);
});

const session = parser.createSession();
describe(`write a ${ROWS}-row pooled table page`, () => {
  bench("flatweave writer session", () => {
    sink += session.serialize(value).length;
  });
  bench("protobufjs encode", () => {
    sink += Page.encode(protoValue).finish().length;
  });
});

export { sink };
