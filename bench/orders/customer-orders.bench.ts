// "Ordini" of the customer orders over 200,000 orders (about 1,000,000 lines) of 40,000 customers, sorted
// by "Totale imponibile": rows per second from the peer into the list's virtual table with its total,
// against a generated table of the same row and size on the same peer, alternated in one run (the goal:
// at least half its rate). The peer is the optimised build, on a copy of the demo data with 39,820 more
// customers and the orders' recipe scaled up (the scale variant). Headless Chromium. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/orders/customer-orders
// It prints its figures; nothing passes or fails on them.
import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, bench, describe } from "vitest";
import type { Page } from "playwright-core";
import { buildFixture } from "../../e2e/support/build-fixture";
import { startPeer } from "../../e2e/peer/peerHarness";
import { launchBrowser } from "../../e2e/support/browser";
import { serveStatic } from "../../e2e/support/static-server";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const CUSTOMERS = 40_000;
// With the demo's shipped orders, about 200,000 orders; 1 to 9 lines each, about 1,000,000 lines.
const OPEN_ORDERS = 196_000;
const LINES_PER_OPEN_ORDER = 9;
const PATH = "ordini_da_cliente_main_page::get_ordini";
// "Totale imponibile" descending.
const ORDER_BY = 20;
const WAIT_MS = 300_000;
const ROUNDS = 3;

type Row = Record<string, unknown>;

/** The demo data with as many customers as the scale variant has, each with a site and an agent. */
async function scaleFolder(): Promise<string> {
  const demo = fileURLToPath(new URL("../../server/data/demo", import.meta.url));
  const data = await mkdtemp(join(tmpdir(), "vantrel-customer-orders-"));
  await cp(demo, data, { recursive: true });
  const registry = JSON.parse(await readFile(join(data, "clienti.json"), "utf8")) as {
    tables: { customers: Row[]; customer_sites: Row[]; customer_agents: Row[] };
  };
  const { customers, customer_sites: sites, customer_agents: agents } = registry.tables;
  const maxId = (rows: Row[]): number => Math.max(...rows.map((r) => Number(r["id"])));
  const [firstSite, firstAgent] = [maxId(sites) + 1, maxId(agents) + 1];
  const added = { customers: [] as Row[], customer_sites: [] as Row[], customer_agents: [] as Row[] };
  for (let id = maxId(customers) + 1, n = 0; id <= CUSTOMERS; id++, n++) {
    const like = customers[n % customers.length] as Row;
    added.customers.push({
      ...like,
      id,
      code: 100_000 + id,
      business_name: `${String(like["business_name"])} ${id}`,
      vat_number: `IT${String(40_000_000_000 + id)}`,
    });
    added.customer_sites.push({
      ...(sites[n % sites.length] as Row),
      id: firstSite + n,
      customer_id: id,
      position: 0,
      code: 1,
    });
    added.customer_agents.push({
      ...(agents[n % agents.length] as Row),
      id: firstAgent + n,
      customer_id: id,
      position: 0,
    });
  }
  // Read after the demo's files: the recipe's keys replace theirs, the rows join theirs.
  await writeFile(
    join(data, "zz-scale-customer-orders.json"),
    JSON.stringify({
      customer_orders: { open_orders: OPEN_ORDERS, open_order_lines: LINES_PER_OPEN_ORDER },
      tables: added,
    }),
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
const rates: Record<string, number[]> = { orders: [], generated: [] };
const figures: string[] = [`peer started on the scale variant in ${seedSeconds.toFixed(1)} s`];

afterAll(async () => {
  await browser.close();
  await site.close();
  await peer.stop();
  await rm(out, { recursive: true, force: true });
  await rm(data, { recursive: true, force: true });
  const best = (list: number[]): number => Math.max(...list);
  const ratio = best(rates["orders"] ?? []) / best(rates["generated"] ?? []);
  figures.push(`orders / generated: ${ratio.toFixed(3)} (best of ${ROUNDS} each; goal at least 0.5)`);
  console.log(["", "customer orders benchmark figures:", ...figures].join("\n"));
});

interface Times {
  firstRowsAt?: number;
  allRowsAt?: number;
  total?: number;
  sum?: string;
}

/** Reads the whole list into the table; returns how many rows it held. */
async function read(kind: "orders" | "generated"): Promise<number> {
  const page: Page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  const query = new URLSearchParams({
    server: peer.url,
    user: ADMIN.username,
    password: ADMIN.password,
    order: String(ORDER_BY),
  });
  await page.goto(`${site.url}?${query.toString()}`, { waitUntil: "load" });
  await page.waitForFunction(() => (window as { __orders?: Times }).__orders?.allRowsAt !== undefined, null, {
    timeout: WAIT_MS,
  });
  const times = await page.evaluate(() => (window as unknown as { __orders: Times }).__orders);
  await page.close();
  const ms = (times.allRowsAt ?? 0) - (times.firstRowsAt ?? 0);
  const rows = times.total ?? 0;
  const rate = (rows / ms) * 1000;
  rates[kind]?.push(rate);
  figures.push(
    `${kind.padEnd(9)}: ${rows.toLocaleString("en")} rows in ${ms.toFixed(0)} ms, ` +
      `${Math.round(rate).toLocaleString("en")} rows/s (Totale imponibile ${times.sum})`,
  );
  return rows;
}

describe(`"Ordini" over about ${(OPEN_ORDERS + 4_000).toLocaleString("en")} customer orders`, () => {
  // Alternated, so that both see the same warm peer and browser; the generated table goes at the reset.
  bench(
    "the orders sorted by taxable total, then a generated table of as many",
    async () => {
      const total = await read("orders");
      await peer.control("generate-table", { path: PATH, rows: total, seed: 1, store: "database" });
      await read("generated");
      await peer.control("reset");
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
