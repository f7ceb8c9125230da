// Rows per second from the peer into the virtual table, and frame times while scrolling, side by
// side with the toolkit's plain table over 10,000 rows in memory. Headless Chromium against the built
// peer (build/server/vantrel-peer). Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/tables
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { buildTablesFixture } from "../../e2e/fixtures/tables/build-tables-fixture";
import { startPeer } from "../../e2e/peer/peerHarness";
import { launchBrowser } from "../../e2e/support/browser";
import { serveStatic } from "../../e2e/support/static-server";
import type {} from "../../e2e/fixtures/tables/fixture-api";
import { ADMIN } from "../../e2e/session/support";

const TABLE = "articoli_main_page::get_giacenze";
const STREAM_ROWS = 300_000;
const PLAIN_ROWS = 10_000;
const SCROLL_MS = 2_000;
const SCROLL_STEP_PX = 240;
const WAIT_MS = 300_000;

const peer = await startPeer();
await peer.control("generate-table", { path: TABLE, rows: STREAM_ROWS, seed: 1 });
const out = await mkdtemp(join(tmpdir(), "vantrel-tables-bench-"));
await buildTablesFixture(out);
const site = await serveStatic(out);
const browser = await launchBrowser();
const figures: string[] = [];

afterAll(async () => {
  await browser.close();
  await site.close();
  await peer.stop();
  await rm(out, { recursive: true, force: true });
  console.log(["", "tables benchmark figures:", ...figures].join("\n"));
});

async function open(query: Record<string, string>): Promise<Page> {
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  await page.goto(`${site.url}?${new URLSearchParams(query).toString()}`, { waitUntil: "load" });
  return page;
}

const openStream = (): Promise<Page> =>
  open({ server: peer.url, user: ADMIN.username, password: ADMIN.password });

function frameSummary(name: string, intervals: number[]): string {
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q: number): number => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  const mean = sorted.reduce((sum, value) => sum + value, 0) / Math.max(1, sorted.length);
  return `${name}: ${sorted.length} frames, mean ${mean.toFixed(1)} ms, p50 ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${at(1).toFixed(1)} ms`;
}

async function scroll(page: Page, name: string): Promise<void> {
  await page.evaluate(() => window.__tables.scrollTo(0));
  const intervals = await page.evaluate(([ms, step]) => window.__tables.scrollFrames(ms, step), [
    SCROLL_MS,
    SCROLL_STEP_PX,
  ] as const);
  figures.push(frameSummary(name, intervals));
}

describe("tables in Chromium", () => {
  bench(
    `virtual table: ${STREAM_ROWS.toLocaleString("en")} rows from the peer`,
    async () => {
      const page = await openStream();
      await page.waitForFunction(() => window.__tables.readingTimes.allRowsAt !== undefined, null, {
        timeout: WAIT_MS,
      });
      const times = await page.evaluate(() => window.__tables.readingTimes);
      const first = (times.firstRowsAt ?? 0) - (times.loggedInAt ?? 0);
      const all = (times.allRowsAt ?? 0) - (times.firstRowsAt ?? 0);
      figures.push(
        `virtual table: first rows ${first.toFixed(0)} ms after login; ${times.total} rows in ${all.toFixed(0)} ms, ` +
          `${Math.round(((times.total ?? 0) / all) * 1000).toLocaleString("en")} rows/s`,
      );
      await scroll(page, "virtual table scrolling, whole stream read");
      await page.close();
    },
    { iterations: 2, warmupIterations: 0, time: 0 },
  );

  bench(
    `plain table: ${PLAIN_ROWS.toLocaleString("en")} rows in memory`,
    async () => {
      const started = Date.now();
      const page = await open({ plain: String(PLAIN_ROWS) });
      await page.locator(`tr[aria-rowindex="${PLAIN_ROWS + 1}"]`).waitFor({ state: "attached" });
      figures.push(`plain table: ${PLAIN_ROWS} rows rendered ${Date.now() - started} ms after navigation`);
      await scroll(page, "plain table scrolling");
      await page.close();
    },
    { iterations: 2, warmupIterations: 0, time: 0 },
  );
});
