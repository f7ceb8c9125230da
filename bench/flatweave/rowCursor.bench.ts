// The two roads of a sequence view side by side, in interleaved rounds in one process: a fresh row view per
// row (`get(i)`) against one row view rebound to each row (`getInto(i, cursor)`), as the table totals, the
// selects and the documents read batches. The rows are the article list's (nine fields, four pooled texts),
// parsed by its service codec in batches of 500 as the stream sends them; every field of every row is read,
// or the texts alone. The cursor is made once and kept, as a reader kept across batches is, so that the
// engine has moved it to its old generation; a cursor made per batch is timed too. Each sample reads every
// batch; figures are nanoseconds a row by the process's CPU time and by the wall clock, medians of the
// rounds. Run with `taskset -c 6,7 npx vitest bench --run bench/flatweave/rowCursor.bench.ts`; nothing passes
// or fails on the figures.
import { afterAll, bench, describe } from "vitest";
import { compileParser, type SequenceView, type SplitInt64 } from "@vantrel/flatweave";
import { CODEC_PARSER_OPTIONS } from "../../src/tavix-api/codecs";
import { codecRoots, declareSchemas } from "../../src/tavix-api/schemas";
import { typeLayoutBlobs } from "../../src/tavix-api/typeLayoutBlobs";
import { timeInterleaved, type Contender } from "./interleaved";
import { sink } from "./rowShapes";

const ROWS = 500;
const BATCHES = 40;
const ROUNDS = 21;
const REPS = 5;

interface Text {
  readonly value: string;
}

interface ArticleRow {
  readonly quantity: SplitInt64;
  readonly bottle_size: SplitInt64;
  readonly id: number;
  readonly pieces_per_blister: SplitInt64;
  readonly unit: Text;
  readonly code: Text;
  readonly description: Text;
  readonly classification: Text;
  readonly has_bom: boolean;
}

type Batch = SequenceView<ArticleRow>;

const split = (value: number): SplitInt64 => ({
  upper: Math.floor(value / 4294967296) >>> 0,
  lower: value >>> 0,
});
const UNITS = ["PZ", "KG", "LT", "MT", "CF"];
const CLASSES = ["Materie prime", "Semilavorati", "Prodotti finiti", "Imballaggi", "Ricambi e accessori"];

/** Rows of one batch; texts of the lengths an article list has, one in ten past ASCII. */
function rows(batch: number): Record<string, unknown>[] {
  return Array.from({ length: ROWS }, (_v, i) => {
    const n = batch * ROWS + i;
    return {
      quantity: split(n * 37),
      bottle_size: split(750),
      id: n + 1,
      pieces_per_blister: split((n % 12) + 1),
      unit: UNITS[n % UNITS.length],
      code: `ART-${String(n).padStart(6, "0")}`,
      description: `${n % 10 === 0 ? "Flacone più grande" : "Flacone standard"} ${n} ml, tappo a vite`,
      classification: CLASSES[n % CLASSES.length],
      has_bom: n % 3 === 0,
    };
  });
}

const parser = compileParser<Batch, Record<string, unknown>[]>(
  codecRoots.PooledArticleListRowSeqCodec(declareSchemas()),
  CODEC_PARSER_OPTIONS,
  { bytes: typeLayoutBlobs.PooledArticleListRowSeqCodec, endian: "little" },
);

function readAll(row: ArticleRow): void {
  sink.value +=
    row.quantity.lower +
    row.quantity.upper +
    row.bottle_size.lower +
    row.bottle_size.upper +
    row.id +
    row.pieces_per_blister.lower +
    row.pieces_per_blister.upper +
    row.unit.value.length +
    row.code.value.length +
    row.description.value.length +
    row.classification.value.length +
    (row.has_bom ? 1 : 0);
}

function readTexts(row: ArticleRow): void {
  sink.value +=
    row.unit.value.length +
    row.code.value.length +
    row.description.value.length +
    row.classification.value.length;
}

// Each road has its own loop, so that each call site sees one road.
function freshAll(batches: Batch[]): void {
  for (const batch of batches) for (let i = 0; i < batch.length; i++) readAll(batch.get(i));
}
function freshTexts(batches: Batch[]): void {
  for (const batch of batches) for (let i = 0; i < batch.length; i++) readTexts(batch.get(i));
}

let kept: ArticleRow | undefined;
function keptAll(batches: Batch[]): void {
  for (const batch of batches) {
    for (let i = 0; i < batch.length; i++)
      readAll(kept === undefined ? (kept = batch.get(i)) : batch.getInto(i, kept));
  }
}
function keptTexts(batches: Batch[]): void {
  for (const batch of batches) {
    for (let i = 0; i < batch.length; i++)
      readTexts(kept === undefined ? (kept = batch.get(i)) : batch.getInto(i, kept));
  }
}
function perBatchAll(batches: Batch[]): void {
  for (const batch of batches) {
    let cursor: ArticleRow | undefined;
    for (let i = 0; i < batch.length; i++)
      readAll(cursor === undefined ? (cursor = batch.get(i)) : batch.getInto(i, cursor));
  }
}

const figures: string[] = [];
afterAll(() =>
  console.log(["", "flatweave row cursors (ns a row, CPU time / wall clock):", ...figures].join("\n")),
);

let measured = false;
describe("flatweave row cursors", () => {
  bench(
    "get(i) against getInto, article list rows, 500 a batch",
    () => {
      if (measured) return;
      measured = true;
      const batches = Array.from({ length: BATCHES }, (_v, b) => parser.parse(parser.serialize(rows(b))));
      const expected = rows(3)[7] as { code: string; description: string };
      const check = batches[3]?.getInto(7, batches[0]?.get(0) as ArticleRow);
      // vitest keeps a bench's failure to itself: say it with the figures.
      if (check?.code.value !== expected.code || check.description.value !== expected.description) {
        figures.push("  failed: the rebound row reads another row's texts");
        return;
      }
      const contenders: Contender[] = [
        { name: "get(i), all fields", run: () => freshAll(batches) },
        { name: "getInto, kept cursor, all fields", run: () => keptAll(batches) },
        { name: "getInto, cursor per batch, all fields", run: () => perBatchAll(batches) },
        { name: "get(i), texts only", run: () => freshTexts(batches) },
        { name: "getInto, kept cursor, texts only", run: () => keptTexts(batches) },
      ];
      const timed = timeInterleaved(contenders, REPS, ROUNDS, 5);
      const perRow = (ms: number): string => ((ms * 1e6) / (ROWS * BATCHES)).toFixed(1);
      for (const { name } of contenders)
        figures.push(
          `  ${name}: ${perRow(timed.cpu.get(name) ?? NaN)} / ${perRow(timed.wall.get(name) ?? NaN)}`,
        );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
