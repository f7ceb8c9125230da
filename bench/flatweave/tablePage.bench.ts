// Table batches side by side, in interleaved rounds in one process: flatweave's checked views against
// protobufjs decoding its own encoding of the same rows (int64 on its faster documented road) and against
// raw DataView readers of the same bytes that build the same strings, or read only the numbers; then
// flatweave's writer against protobufjs and a raw writer with byte-identical output. Two row shapes, three
// batch sizes, 15 rounds after warm-up, each timed by the wall clock and by the process's CPU time (which a
// machine busy with other work disturbs less). Run with `npx vitest bench --run bench/flatweave`; it prints
// its figures and, last, the ratios against the goals on both clocks. Nothing passes or fails on them.
import protobuf from "protobufjs";
import { afterAll, bench, describe } from "vitest";
import { compileParser, type CompiledParser } from "@vantrel/flatweave";
import { timeInterleaved, type Contender } from "./interleaved";
import { sink, stockShape, wideShape, type RowShape, type Rows } from "./rowShapes";

const SIZES = [100, 500, 10_000];
const ROUNDS = 15;
// Each timed sample runs a contender often enough to cover about this many rows.
const ROWS_PER_SAMPLE = 50_000;
const OPTIONS = { chunkFormat: "no-table", messageEndian: "little", validation: "checked-deep" } as const;

const figures: string[] = [];
const ratios: string[] = [];
const cpuRatios: string[] = [];
afterAll(() => {
  console.log(
    [
      "",
      "flatweave table batches (median ms per batch):",
      ...figures,
      "",
      "ratios:",
      ...ratios,
      ...cpuRatios,
    ].join("\n"),
  );
});

const LongClass = protobuf.util.Long;
/** int64 as Long objects (read through .low/.high) or, with Long unset, as numbers. */
function protoLong(asLong: boolean): void {
  protobuf.util.Long = asLong ? LongClass : (null as unknown as typeof LongClass);
  protobuf.configure();
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

const fmt = (ms: number): string => ms.toFixed(ms < 0.1 ? 4 : 3);
const times = (x: number): string => `${x.toFixed(2)}x`;
const goal = (met: boolean): string => (met ? "met" : "NOT met");

// One parser per shape, as an application has one codec per table: its views stay monomorphic.
const parsers = new Map<RowShape<unknown>, CompiledParser>();

function measure<Row>(shape: RowShape<Row>, count: number): void {
  const known = parsers.get(shape as RowShape<unknown>);
  const parser = known ?? compileParser(shape.schema, OPTIONS);
  parsers.set(shape as RowShape<unknown>, parser);
  const session = parser.createSession();
  const rows = shape.rows(count);
  const bytes = parser.serialize(rows);
  if (!sameBytes(shape.rawWrite(rows), bytes)) throw new Error(`${shape.name}: raw writer differs`);
  const protoValue = { rows: shape.protoRows(rows) };
  // protobufjs's converters expect Long as it was when they were made.
  protoLong(true);
  const protoBytes = shape.proto.encode(shape.proto.fromObject(protoValue)).finish();

  const readViews = (strings: boolean) => (): void => shape.readViews(parser.parse(bytes) as Rows, strings);
  const parsed = parser.parse(bytes) as Rows;
  const readProto = (asLong: boolean) => (): void =>
    shape.readProto(shape.proto.decode(protoBytes) as unknown as { rows: Record<string, unknown>[] }, asLong);

  const reps = Math.max(1, Math.ceil(ROWS_PER_SAMPLE / count));
  // protobufjs: whichever of its two int64 roads is faster here.
  protoLong(true);
  const withLong = timeInterleaved([{ name: "long", run: readProto(true) }], reps, 3, 2).cpu.get("long") ?? 0;
  protoLong(false);
  const withNumbers =
    timeInterleaved([{ name: "num", run: readProto(false) }], reps, 3, 2).cpu.get("num") ?? 0;
  const asLong = withLong < withNumbers;
  protoLong(asLong);
  const road = asLong ? "int64 as Long (.low/.high)" : "int64 as numbers (Long unset)";

  const decoders: Contender[] = [
    { name: "flatweave views", run: readViews(true) },
    { name: "flatweave views, numbers only", run: readViews(false) },
    { name: "flatweave views, numbers only, batch parsed before", run: () => shape.readViews(parsed, false) },
    { name: "raw reader", run: () => shape.rawRead(bytes, true) },
    { name: "raw reader, numbers only", run: () => shape.rawRead(bytes, false) },
    { name: "protobufjs decode", run: readProto(asLong) },
  ];
  const encoders: Contender[] = [
    { name: "flatweave writer session", run: () => void (sink.value += session.serialize(rows).length) },
    { name: "raw writer", run: () => void (sink.value += shape.rawWrite(rows).length) },
    {
      name: "protobufjs encode",
      run: () => void (sink.value += shape.proto.encode(protoValue).finish().length),
    },
  ];
  const read = timeInterleaved(decoders, reps, ROUNDS);
  const write = timeInterleaved(encoders, reps, ROUNDS);
  const label = `${shape.name}, ${count.toLocaleString("en")} rows (${bytes.length.toLocaleString("en")} bytes, protobufjs ${protoBytes.length.toLocaleString("en")}; ${road})`;
  figures.push(`${label}; wall clock / CPU time (page faults a run)`);
  for (const [name, ms] of [...read.wall, ...write.wall]) {
    const faults = read.faults.get(name) ?? write.faults.get(name) ?? NaN;
    figures.push(
      `  ${name}: ${fmt(ms)} / ${fmt(read.cpu.get(name) ?? write.cpu.get(name) ?? NaN)} (${faults.toFixed(0)})`,
    );
  }
  const sizeLabel = `${shape.name}, ${count.toLocaleString("en")} rows`;
  ratios.push(`${sizeLabel}, wall clock: ${ratioLine(read.wall, write.wall)}`);
  cpuRatios.push(`${sizeLabel}, CPU time: ${ratioLine(read.cpu, write.cpu)}`);
}

/** The ratios of one size against the goals. */
function ratioLine(read: Map<string, number>, write: Map<string, number>): string {
  const t = (m: Map<string, number>, name: string): number => m.get(name) ?? NaN;
  const vsProto = t(read, "protobufjs decode") / t(read, "flatweave views");
  const vsRaw = t(read, "flatweave views") / t(read, "raw reader");
  const vsRawNumbers = t(read, "flatweave views, numbers only") / t(read, "raw reader, numbers only");
  const readsVsRawNumbers =
    t(read, "flatweave views, numbers only, batch parsed before") / t(read, "raw reader, numbers only");
  const encodeVsProto = t(write, "protobufjs encode") / t(write, "flatweave writer session");
  const encodeVsRaw = t(write, "flatweave writer session") / t(write, "raw writer");
  return (
    `decode ${times(vsProto)} as fast as protobufjs (goal >= 3: ${goal(vsProto >= 3)}), ` +
    `${times(vsRaw)} the raw reader (<= 1.3: ${goal(vsRaw <= 1.3)}), ` +
    `numbers only ${times(vsRawNumbers)} the raw reader (<= 1.5: ${goal(vsRawNumbers <= 1.5)}; ` +
    `reads of a parsed batch ${times(readsVsRawNumbers)}: ${goal(readsVsRawNumbers <= 1.5)}); ` +
    `encode ${times(encodeVsProto)} as fast as protobufjs (>= 2: ${goal(encodeVsProto >= 2)}), ` +
    `${times(encodeVsRaw)} the raw writer (<= 1.5: ${goal(encodeVsRaw <= 1.5)})`
  );
}

// vitest repeats a bench; the rounds above are the measurement, so they run once.
let measured = false;
describe("flatweave table batches", () => {
  bench(
    "interleaved rounds, two row shapes, 100 / 500 / 10,000 rows",
    () => {
      if (measured) return;
      measured = true;
      for (const shape of [stockShape, wideShape] as RowShape<unknown>[]) {
        for (const count of SIZES) {
          try {
            measure(shape, count);
          } catch (error) {
            // vitest keeps a bench's failure to itself: say it with the figures.
            ratios.push(`${shape.name}, ${count} rows: failed: ${String(error)}`);
          }
        }
      }
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});

export { sink };
