// The registries at scale: 40,000 customers and 3,000 suppliers from the data set's scale recipe.
// - "Clienti": rows per second from the peer into the list's virtual table, the whole unfiltered list,
//   against a generated table of the same row and size on the same peer, alternated in one run (the goal:
//   at least half its rate);
// - the customer select: `clienti_select::get_clienti` into the select's searchable rows through the
//   select's own lookup, rows per second from its read, once the page has settled after the login, to its
//   answer to a search (the goal: at least 200,000 rows/s). Its sorted words index is built afterwards, a
//   slice at a time; until it is, searches scan the folded rows and find the same rows in the same order.
// The peer is the optimised build, on a copy of the demo data with the recipe added. Headless Chromium.
// Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/registries
// It prints its figures; nothing passes or fails on them.
import { cp, mkdtemp, rm, writeFile } from "node:fs/promises";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, bench, describe } from "vitest";
import { buildFixture } from "../../e2e/support/build-fixture";
import { startPeer } from "../../e2e/peer/peerHarness";
import { launchBrowser } from "../../e2e/support/browser";
import { serveStatic } from "../../e2e/support/static-server";
import { readFixturePage } from "../peer/fixturePage";
import { buildOptimisedPeer } from "../peer/optimisedPeer";
import { rateFigures } from "../peer/rateFigures";

const CUSTOMERS = 40_000;
const SUPPLIERS = 3_000;
const PATH = "clienti_main_page::get_clienti";
const SELECT_GOAL = 200_000;
const WAIT_MS = 300_000;
const ROUNDS = 5;

type Kind = "customers" | "generated" | "select";

/** The demo data with the registries' scale recipe. */
async function scaleFolder(): Promise<string> {
  const demo = fileURLToPath(new URL("../../server/data/demo", import.meta.url));
  const data = await mkdtemp(join(tmpdir(), "vantrel-registries-"));
  await cp(demo, data, { recursive: true });
  await writeFile(
    join(data, "zz-registry-scale.json"),
    JSON.stringify({ registry_scale: { customers: CUSTOMERS, suppliers: SUPPLIERS } }),
  );
  return data;
}

const data = await scaleFolder();
const started = performance.now();
const peer = await startPeer({ executable: buildOptimisedPeer(), data, startTimeoutMs: WAIT_MS });
const seedSeconds = (performance.now() - started) / 1000;
const out = await buildFixture(fileURLToPath(new URL("./customer-fixture", import.meta.url)), {
  page: fileURLToPath(new URL("../../e2e/fixtures/tables/index.html", import.meta.url)),
});
const site = await serveStatic(out);
const browser = await launchBrowser();
const figures = rateFigures<Kind>(["customers", "generated", "select"]);
const loads: number[] = [];
let bestSelect = 0;
const failures: string[] = [];

afterAll(async () => {
  await browser.close();
  await site.close();
  await peer.stop();
  await rm(out, { recursive: true, force: true });
  await rm(data, { recursive: true, force: true });
  const list = figures.ratio("customers", "generated");
  const select = bestSelect / SELECT_GOAL;
  console.log(
    figures.report(
      "registries benchmark figures:",
      `peer started on the scale folder in ${seedSeconds.toFixed(1)} s`,
      `customers / generated: ${list.toFixed(3)} (best round of each; goal at least 0.5)`,
      `select / ${SELECT_GOAL.toLocaleString("en")} rows/s: ${select.toFixed(3)} (best round; goal at least 1)`,
      ...failures.map((failure) => `failed: ${failure}`),
      `load average at each round: ${loads.map((l) => l.toFixed(1)).join(", ")} on ${availableParallelism()} cores`,
    ),
  );
});

interface Times {
  startedAt?: number;
  firstRowsAt?: number;
  allRowsAt?: number;
  total?: number;
  failed?: string;
}

/** Loads the fixture page for one read; returns its times. */
async function readPage(read: "list" | "select"): Promise<Times> {
  const times = await readFixturePage<Times>(
    {
      browser,
      site: site.url,
      server: peer.url,
      record: "__customers",
      doneWhen: ["allRowsAt", "failed"],
      timeoutMs: WAIT_MS,
    },
    { read },
  );
  if (times.failed !== undefined) throw new Error(`the ${read} read failed: ${times.failed}`);
  return times;
}

/** Reads the whole customer list (or the generated table in its place); returns its row count. */
async function readList(kind: "customers" | "generated"): Promise<number> {
  const times = await readPage("list");
  const rows = times.total ?? 0;
  figures.record(kind, rows, ((times.allRowsAt ?? 0) - (times.firstRowsAt ?? 0)) / 1000);
  return rows;
}

async function readSelect(): Promise<void> {
  const times = await readPage("select");
  const rows = times.total ?? 0;
  if (rows !== CUSTOMERS) throw new Error(`the select read ${rows} customers`);
  bestSelect = Math.max(
    bestSelect,
    figures.record(
      "select",
      rows,
      ((times.allRowsAt ?? 0) - (times.startedAt ?? 0)) / 1000,
      "call and index",
    ),
  );
}

describe(`the registries over ${CUSTOMERS.toLocaleString("en")} customers`, () => {
  // Alternated, so that all see the same warm peer and browser; the generated table goes at the reset.
  bench(
    "the customer list, a generated table of as many rows, then the customer select",
    async () => {
      loads.push(loadavg()[0] ?? 0);
      try {
        const total = await readList("customers");
        if (total !== CUSTOMERS) throw new Error(`the list held ${total} customers`);
        await peer.control("generate-table", { path: PATH, rows: total, seed: 1, store: "database" });
        await readList("generated");
        await peer.control("reset");
        await readSelect();
      } catch (error) {
        // The bench runner keeps a round's error to itself: the figures name it.
        failures.push(String(error));
        throw error;
      }
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
