// What reading the article stream's batches costs the client apart from the network: the peer's own batches
// are taken once (as the stream delivers them, not decoded), then parsed and read again and again in one
// loop, one figure for each share of the work. Every figure is ns a row, the median of the rounds:
//   checked parse    the batch's checked validation and its sequence view
//   row views        and a row view for each row
//   numbers          and its five number fields (three of them 64-bit pairs)
//   all fields       and its four texts as well, every field as the streams benchmark reads them
//   bare slices      for comparison, the engine alone: four slices of one text a row and a wrapper
//                    object each, on the same batches' string lengths, without the reader
// The stream benchmark's transport and credits come on top of "all fields".
//
// Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/peer-streams/reading.bench.ts
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { PooledArticleListRowSeqCodec } from "../../src/tavix-api/codecs";
import type { ArticleListRowView } from "../../src/tavix-api/types";
import type { SequenceView } from "@vantrel/flatweave";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";
import { fieldSum, numberSum } from "./articleRows";

const ROWS = 300_000;
const REPEATS = 10;
const ROUNDS = 5;
const NONE = { variant: "None" } as const;

const figures: string[] = [];
afterAll(() => {
  console.log(["", "stream reading figures (ns a row):", ...figures].join("\n"));
});

/** The article stream's batches as the peer sends them, each its own copy. */
async function capturedBatches(): Promise<Uint8Array[]> {
  const peer = await startPeer({ executable: buildOptimisedPeer() });
  const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
  try {
    for (const namespace of Object.values(api)) namespace.__tavixBind(session.client);
    await peer.control("generate-table", { path: "articoli_main_page::get_articoli", rows: ROWS, seed: 1 });
    const { stream } = await api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE);
    const batches: Uint8Array[] = [];
    for await (const body of stream.encoded()) batches.push(body.slice());
    return batches;
  } finally {
    session.socket.close();
    await peer.stop();
  }
}

type Rows = SequenceView<ArticleListRowView>;
function sumRows(rows: Rows, sum: (row: ArticleListRowView) => number): number {
  let check = 0;
  for (let i = 0; i < rows.length; i++) check += sum(rows.get(i));
  return check;
}

const parse = (body: Uint8Array): Rows => PooledArticleListRowSeqCodec.parse(body) as unknown as Rows;

/** Each share of the work, as a function of one batch that gives a check sum (so nothing is left out). */
const SHARES: readonly (readonly [string, (rows: Rows) => number])[] = [
  ["checked parse", (rows) => rows.length],
  [
    "row views",
    (rows) => {
      let check = 0;
      for (let i = 0; i < rows.length; i++) check += rows.get(i) === undefined ? 0 : 1;
      return check;
    },
  ],
  ["numbers", (rows) => sumRows(rows, numberSum)],
  ["all fields", (rows) => sumRows(rows, fieldSum)],
];

/** Each batch's text and its rows' string ranges, for the engine's floor. */
interface Texts {
  text: string;
  ranges: Uint32Array;
}

function textsOf(batches: readonly Uint8Array[]): Texts[] {
  return batches.map((body) => {
    const rows = parse(body);
    const ranges = new Uint32Array(rows.length * 8);
    let text = "";
    for (let i = 0; i < rows.length; i++) {
      const row = rows.get(i);
      [row.unit, row.code, row.description, row.classification].forEach((field, k) => {
        ranges[i * 8 + k * 2] = text.length;
        ranges[i * 8 + k * 2 + 1] = field.value.length;
        text += field.value;
      });
    }
    return { text, ranges };
  });
}

function bareSlices(texts: readonly Texts[]): number {
  let check = 0;
  for (const { text, ranges } of texts) {
    for (let p = 0; p < ranges.length; p += 2) {
      const start = ranges[p] as number;
      const piece = { value: text.slice(start, start + (ranges[p + 1] as number)) };
      check += piece.value.length;
    }
  }
  return check;
}

const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1] ?? Number.NaN;
};

describe("article stream reading", () => {
  bench(
    `${ROWS.toLocaleString("en")} rows read ${REPEATS} times`,
    async () => {
      const batches = await capturedBatches();
      const rows = batches.reduce((sum, body) => sum + parse(body).length, 0);
      const texts = textsOf(batches);
      const timed = (work: () => number): number => {
        let check = 0;
        const started = performance.now();
        for (let k = 0; k < REPEATS; k++) check += work();
        const ns = ((performance.now() - started) * 1e6) / (rows * REPEATS);
        if (check === 0) throw new Error("nothing was read");
        return ns;
      };
      const results = new Map<string, number[]>();
      const record = (label: string, ns: number): void => {
        results.set(label, [...(results.get(label) ?? []), ns]);
      };
      // Rounds of every share in turn, so that a slower stretch of the machine falls on all of them.
      for (let round = 0; round < ROUNDS; round++) {
        for (const [label, share] of SHARES) {
          record(
            label,
            timed(() => batches.reduce((sum, body) => sum + share(parse(body)), 0)),
          );
        }
        record(
          "bare slices",
          timed(() => bareSlices(texts)),
        );
      }
      for (const [label, values] of results) {
        figures.push(
          `${label.padEnd(14)} ${median(values).toFixed(1)} (${Math.min(...values).toFixed(1)} to ` +
            `${Math.max(...values).toFixed(1)})`,
        );
      }
      figures.push(`${rows.toLocaleString("en")} rows in ${batches.length} batches`);
    },
    { iterations: 1, warmupIterations: 0, warmupTime: 0, time: 0 },
  );
});
