// "Articoli caricati" at scale, on the optimised peer, over a copy of the demo data with the supplier
// orders' scale recipe (200,000 orders, 1,000,000 lines, 800,000 receipt lines): rows per second from the
// peer's SQL into a Node client through the application's generated reader, every row added to the
// list's own totals ("Totale QTA" per unit, then "Totale costo"), against a generated table of as many
// rows of the same record read the same way on the same peer (the goal: at least half its rate). Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/orders/supplier-received.bench.ts
// It prints its figures; nothing passes or fails on them.
import { cp, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import type { ReceivedArticleRowView } from "../../src/tavix-api/types";
import { createTotals } from "../../src/tables/table-totals";
import { setQuantityPrecision } from "../../src/numbers/quantity";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const SCALE = { orders: 200_000, lines: 1_000_000, receipt_lines: 800_000 };
const ROUNDS = 3;
const PATH = "ordini_a_fornitore_main_page::get_articoli_caricati";
const NONE = { variant: "None" } as const;
const OPEN = { from: NONE, to: NONE };

const demo = fileURLToPath(new URL("../../server/data/demo", import.meta.url));
const data = await mkdtemp(join(tmpdir(), "vantrel-supplier-received-"));
await cp(demo, data, { recursive: true });
await writeFile(join(data, "supplier_orders_scale.json"), JSON.stringify({ supplier_orders_scale: SCALE }));
setQuantityPrecision(3, 2);

// Seeding two million more rows takes longer than the usual start.
const peer = await startPeer({ executable: buildOptimisedPeer(), data, startTimeoutMs: 600_000 });
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);

const rates: Record<string, number[]> = { received: [], generated: [] };
const figures: string[] = [];

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  await rm(data, { recursive: true, force: true });
  const best = (list: number[]): number => Math.max(...list);
  const ratio = best(rates.received ?? []) / best(rates.generated ?? []);
  figures.push(`received / generated: ${ratio.toFixed(3)} (best of ${ROUNDS} each; goal at least 0.5)`);
  console.log(["", "received articles benchmark figures:", ...figures].join("\n"));
});

/** Reads the whole received-articles stream into the list's totals; returns how many rows it read. */
async function read(kind: "received" | "generated"): Promise<number> {
  const started = performance.now();
  const totals = createTotals<ReceivedArticleRowView>();
  const perUnit = totals.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const cost = totals((row) => row.total_cost);
  const { initial, stream } = await api.ordini_a_fornitore_main_page.get_articoli_caricati(
    { order_by: 0 },
    NONE,
    "",
    NONE,
    "",
    OPEN,
  );
  let rows = initial.rows.length;
  totals.append(initial.rows);
  for await (const batch of stream) {
    totals.append(batch);
    rows += batch.length;
  }
  const shown = perUnit().map(([, value]) => (typeof value === "function" ? value() : value));
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total || shown.length === 0 || Number.isNaN(cost())) {
    throw new Error(`read ${rows} of ${initial.total} rows, ${shown.length} unit totals`);
  }
  const rate = rows / seconds;
  rates[kind]?.push(rate);
  figures.push(
    `${kind.padEnd(9)}: ${rows.toLocaleString("en")} rows in ${(seconds * 1000).toFixed(0)} ms, ` +
      `${Math.round(rate).toLocaleString("en")} rows/s, ${shown.length} unit totals`,
  );
  return rows;
}

describe(`"Articoli caricati" over ${SCALE.receipt_lines.toLocaleString("en")} receipt lines`, () => {
  // Alternated, so that both see the same warm peer; the generated table is dropped by a reset.
  bench(
    "the receipts' rows with their totals, then a generated table of as many",
    async () => {
      const total = await read("received");
      await peer.control("generate-table", { path: PATH, rows: total, seed: 1 });
      await read("generated");
      await peer.control("reset");
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
