// "Articoli" over 300,000 articles: rows per second from the peer into the list's virtual table, with
// its per-unit totals and without them, side by side in one run (the totals should keep at least
// 0.9 times the rate without). Headless Chromium against the built peer. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/articles
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { buildFixture } from "../../e2e/support/build-fixture";
import { startPeer } from "../../e2e/peer/peerHarness";
import { launchBrowser } from "../../e2e/support/browser";
import { serveStatic } from "../../e2e/support/static-server";
import { ADMIN } from "../../e2e/session/support";

const ARTICLES = 300_000;
const WAIT_MS = 300_000;
const ROUNDS = 3;

// 300,000 generated article rows served through the peer's SQL table road (the peer's own
// `--articles 300000` seed takes longer to start than the harness waits for a peer).
const peer = await startPeer();
await peer.control("generate-table", {
  path: "articoli_main_page::get_articoli",
  rows: ARTICLES,
  seed: 1,
  store: "database",
});
// The tables fixture's page: one scrolling root, as the tables benchmark has it.
const out = await buildFixture(fileURLToPath(new URL("./fixture", import.meta.url)), {
  page: fileURLToPath(new URL("../../e2e/fixtures/tables/index.html", import.meta.url)),
});
const site = await serveStatic(out);
const browser = await launchBrowser();
const rates: Record<string, number[]> = { with: [], without: [] };
const figures: string[] = [];

afterAll(async () => {
  await browser.close();
  await site.close();
  await peer.stop();
  await rm(out, { recursive: true, force: true });
  const best = (list: number[]): number => Math.max(...list);
  const ratio = best(rates.with ?? []) / best(rates.without ?? []);
  figures.push(`with totals / without: ${ratio.toFixed(3)} (best of ${ROUNDS} each)`);
  console.log(["", "articles benchmark figures:", ...figures].join("\n"));
});

interface Times {
  firstRowsAt?: number;
  allRowsAt?: number;
  total?: number;
  totals?: string;
}

async function read(totals: boolean): Promise<void> {
  const page: Page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  const query = new URLSearchParams({
    server: peer.url,
    user: ADMIN.username,
    password: ADMIN.password,
    totals: totals ? "1" : "0",
  });
  await page.goto(`${site.url}?${query.toString()}`, { waitUntil: "load" });
  await page.waitForFunction(
    () => (window as { __articles?: Times }).__articles?.allRowsAt !== undefined,
    null,
    {
      timeout: WAIT_MS,
    },
  );
  const times = await page.evaluate(() => (window as unknown as { __articles: Times }).__articles);
  const ms = (times.allRowsAt ?? 0) - (times.firstRowsAt ?? 0);
  const rate = ((times.total ?? 0) / ms) * 1000;
  rates[totals ? "with" : "without"]?.push(rate);
  figures.push(
    `${totals ? "with totals   " : "without totals"}: ${times.total} rows in ${ms.toFixed(0)} ms, ` +
      `${Math.round(rate).toLocaleString("en")} rows/s${totals ? ` (${times.totals})` : ""}`,
  );
  await page.close();
}

describe(`"Articoli" over ${ARTICLES.toLocaleString("en")} articles`, () => {
  // Alternated, so that both see the same warm peer and browser.
  bench(
    "without and with totals",
    async () => {
      await read(false);
      await read(true);
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
