// "Produzioni effettuate" over 200,000 completed productions: rows per second from the production
// store's SQL into a Node client through the application's generated reader, every shown field read and
// every row added to the list's "Totale QTA" per unit, filtered by one plant and a year of completion
// dates against the whole unfiltered list on the same peer (the goal: the filtered list at least half the
// unfiltered rate). The peer is the optimised build, on a copy of the demo data whose production recipe
// completes 200,000 productions. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/produzione
// It prints its figures; nothing passes or fails on them.
import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, bench, describe } from "vitest";
import type { PackedDate } from "@vantrel/plinthkit";
import { api } from "../../src/tavix-api";
import type { CompletedProductionRowView } from "../../src/tavix-api/types";
import { createTotals } from "../../src/tables/table-totals";
import { setQuantityPrecision } from "../../src/numbers/quantity";
import { formatDateTimeDate, formatDateTimeTime } from "../../src/tavix/temporal";
import { toOption } from "../../src/tavix/wire";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";
import { rateFigures } from "../peer/rateFigures";

const COMPLETED = 200_000;
const ROUNDS = 5;
const packed = (year: number, month: number, day: number): PackedDate =>
  ((year << 9) | (month << 5) | day) as PackedDate;
// The demo's first plant over the last full year of its eighteen months.
const FILTERED = { plant: 1, from: packed(2025, 1, 1), to: packed(2025, 12, 31) };

const demo = fileURLToPath(new URL("../../server/data/demo", import.meta.url));
const data = await mkdtemp(join(tmpdir(), "vantrel-produzione-"));
await cp(demo, data, { recursive: true });
const recipeFile = join(data, "produzione.json");
const recipe = JSON.parse(await readFile(recipeFile, "utf8")) as { production: { completed: number } };
recipe.production.completed = COMPLETED;
await writeFile(recipeFile, JSON.stringify(recipe));
setQuantityPrecision(3, 2);

// Seeding 200,000 productions with their bill rows takes longer than the usual start.
const peer = await startPeer({ executable: buildOptimisedPeer(), data, startTimeoutMs: 600_000 });
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
const figures = rateFigures(["filtered", "unfiltered"] as const);

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  await rm(data, { recursive: true, force: true });
  const ratio = figures.ratio("filtered", "unfiltered");
  console.log(
    figures.report(
      "completed productions benchmark figures:",
      `filtered / unfiltered: ${ratio.toFixed(3)} (best of ${ROUNDS} each; goal at least 0.5)`,
    ),
  );
});

/** Reads the whole completed list as its table shows it; returns how many rows it read. */
async function read(kind: "filtered" | "unfiltered"): Promise<number> {
  const filter = kind === "filtered" ? FILTERED : { plant: null, from: null, to: null };
  const started = performance.now();
  const totals = createTotals<CompletedProductionRowView>();
  const perUnit = totals.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  const { initial, stream } = await api.produzione_main_page.produzioni_concluse(
    { order_by: 0 },
    toOption(filter.plant),
    toOption(filter.from),
    toOption(filter.to),
    toOption<number>(null),
    toOption<string>(null),
  );
  let rows = 0;
  let shown = 0;
  const take = (batch: { length: number; get(i: number): CompletedProductionRowView }): void => {
    for (let i = 0; i < batch.length; i++) {
      const row = batch.get(i);
      shown +=
        row.code.value.length +
        row.description.value.length +
        row.lot.value.length +
        row.plant.value.length +
        row.notes.value.length +
        formatDateTimeDate(row.started_at).length +
        formatDateTimeTime(row.started_at).length +
        formatDateTimeTime(row.completed_at).length;
    }
    rows += batch.length;
  };
  take(initial.rows);
  totals.append(initial.rows);
  for await (const batch of stream) {
    take(batch);
    totals.append(batch);
  }
  const units = perUnit().length;
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total || rows === 0 || units === 0 || shown === 0) {
    throw new Error(`read ${rows} of ${initial.total} rows, ${units} unit totals`);
  }
  figures.record(kind, rows, seconds, `${units} unit totals`);
  return rows;
}

describe(`"Produzioni effettuate" over ${COMPLETED.toLocaleString("en")} completed productions`, () => {
  // Alternated, so that both see the same warm peer.
  bench(
    "one plant over a year, then the whole list",
    async () => {
      const filtered = await read("filtered");
      const all = await read("unfiltered");
      if (all < COMPLETED || filtered >= all) throw new Error(`filtered ${filtered} of ${all} rows`);
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
