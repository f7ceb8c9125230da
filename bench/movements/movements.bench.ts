// "Movimenti di magazzino" of the busy article over 200,000 movements: rows per second from the
// ledger's SQL (the balance over all locations and the costs joined per row) into a Node client
// through the application's generated reader (every field of every row read), against a generated
// table of the same size on the same peer (the goal: at least 0.8 times its rate), with the peer's own
// processor time per row beside each (what the road costs the peer, whatever the client) and the client's.
// A read takes a tenth of a second, so one collection or one turn lost to another process moves a figure
// by half: the roads are read in pairs, in an order that swaps from round to round, after a pair that
// warms both up, and the ratio is the median of the pairs' own (the best rates' ratio beside it). The
// peer is the optimised build, on a copy of the demo data whose busy article has 200,000 movements. Run
// with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/movements
// It prints its figures; nothing passes or fails on them.
import { readFileSync } from "node:fs";
import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const MOVEMENTS = 200_000;
const ROUNDS = 15;
const PATH = "articoli_main_page::article_movements_table";
const NONE = { variant: "None" } as const;
const OPEN = { from: NONE, to: NONE };

const demo = fileURLToPath(new URL("../../server/data/demo", import.meta.url));
const data = await mkdtemp(join(tmpdir(), "vantrel-movements-"));
await cp(demo, data, { recursive: true });
const historyFile = join(data, "stock_history.json");
const history = JSON.parse(await readFile(historyFile, "utf8")) as {
  stock_history: { busy_movements: number; busy_article: string };
};
history.stock_history.busy_movements = MOVEMENTS;
await writeFile(historyFile, JSON.stringify(history));

// Seeding and valuing 200,000 movements takes longer than the usual start.
const peer = await startPeer({ executable: buildOptimisedPeer(), data, startTimeoutMs: 120_000 });
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
const search = await api.articoli_select.get_articoli_search();
let article = 0;
for (let i = 0; i < search.length; i++) {
  if (String(search.get(i)[2]) === history.stock_history.busy_article) article = search.get(i)[0];
}
if (article === 0) throw new Error(`no article "${history.stock_history.busy_article}" in the demo`);

const rates: Record<string, number[]> = { ledger: [], generated: [] };
const figures: string[] = [];

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1
    ? (sorted[middle] ?? Number.NaN)
    : ((sorted[middle - 1] ?? Number.NaN) + (sorted[middle] ?? Number.NaN)) / 2;
};

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  await rm(data, { recursive: true, force: true });
  const ledger = rates.ledger ?? [];
  const generated = rates.generated ?? [];
  const pairs = ledger.map((rate, i) => rate / (generated[i] ?? Number.NaN));
  const range = `${Math.min(...pairs).toFixed(3)} to ${Math.max(...pairs).toFixed(3)}`;
  figures.push(
    `ledger / generated: ${median(pairs).toFixed(3)} (median of ${pairs.length} pairs, ${range}; goal at least 0.8)`,
    `best rates' ratio: ${(Math.max(...ledger) / Math.max(...generated)).toFixed(3)}`,
  );
  console.log(["", "movements benchmark figures:", ...figures].join("\n"));
});

/** This process's processor time so far (every thread), in seconds. */
function clientSeconds(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1e6;
}

/** The peer's processor time so far (user and system), in seconds. */
function peerSeconds(): number {
  // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  const fields = readFileSync(`/proc/${peer.pid}/stat`, "utf8").split(") ")[1]?.split(" ") ?? [];
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

/** Reads the whole movements stream, every field of every row; returns how many rows it read. */
async function read(kind: "ledger" | "generated", kept: boolean): Promise<number> {
  const peerBefore = peerSeconds();
  const clientBefore = clientSeconds();
  const started = performance.now();
  const { initial, stream } = await api.articoli_main_page.article_movements_table(
    { order_by: 0 },
    article,
    NONE,
    NONE,
    OPEN,
  );
  let rows = 0;
  let check = 0;
  const take = (row: {
    quantity: { lower: number };
    global_quantity_after: { upper: number };
    base_value: number;
    processed_base_value: number;
    movement_date: number;
    operation_id_low: number;
    operation_id_high: number;
    operation_kind: number;
    location: { value: string };
    movement_type: { value: string };
  }): void => {
    check +=
      row.quantity.lower +
      row.global_quantity_after.upper +
      row.base_value +
      row.processed_base_value +
      row.movement_date +
      row.operation_id_low +
      row.operation_id_high +
      row.operation_kind +
      row.location.value.length +
      row.movement_type.value.length;
    rows += 1;
  };
  for (let i = 0; i < initial.rows.length; i++) take(initial.rows.get(i));
  for await (const batch of stream) for (let i = 0; i < batch.length; i++) take(batch.get(i));
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total || rows < MOVEMENTS || Number.isNaN(check)) {
    throw new Error(`read ${rows} of ${initial.total} rows`);
  }
  const peerUs = ((peerSeconds() - peerBefore) * 1e6) / rows;
  const clientUs = ((clientSeconds() - clientBefore) * 1e6) / rows;
  if (!kept) return rows;
  const rate = rows / seconds;
  rates[kind]?.push(rate);
  figures.push(
    `${kind.padEnd(9)}: ${rows.toLocaleString("en")} rows in ${(seconds * 1000).toFixed(0)} ms, ` +
      `${Math.round(rate).toLocaleString("en")} rows/s, ` +
      `processor a row: peer ${peerUs.toFixed(2)} µs, client ${clientUs.toFixed(2)} µs`,
  );
  return rows;
}

/** Reads both roads once, the generated table first when `swapped`; the reset drops that table. */
async function pair(kept: boolean, swapped: boolean): Promise<void> {
  const generated = async (): Promise<void> => {
    await peer.control("generate-table", { path: PATH, rows: MOVEMENTS_READ, seed: 1 });
    await read("generated", kept);
    await peer.control("reset");
  };
  if (swapped) await generated();
  await read("ledger", kept);
  if (!swapped) await generated();
}

// As many rows as the ledger's list has (the busy article's movements and the automatic adjustments
// they caused), read once before any round.
const MOVEMENTS_READ = await read("ledger", false);

describe(`"Movimenti di magazzino" over ${MOVEMENTS.toLocaleString("en")} movements`, () => {
  let round = 0;
  bench(
    "the ledger's rows and a generated table of as many, in pairs",
    async () => {
      // The first pair warms both roads up and is not kept.
      await pair(round > 0, round % 2 === 1);
      round += 1;
    },
    { iterations: ROUNDS + 1, warmupIterations: 0, warmupTime: 0, time: 0 },
  );
});
