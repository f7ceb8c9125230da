// "Inventario articoli da file" reading a stock count of 100,000 articles over the six demo
// locations, as xlsx and as csv, chosen in the browser application against the peer once the window
// has read the articles' codes: rows per second from choosing the file to the filled grid (the goal:
// at least 20,000), and the animation frames the page draws meanwhile against an idle page's (the
// goal: at least 0.8 times). Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/stock-file
// It prints its figures; nothing passes or fails on them.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, bench, describe } from "vitest";
import type { Page } from "playwright-core";
import { utils, write } from "@e965/xlsx";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { openScreenAs } from "../../e2e/support/screen-suite";
import { articleCodes, LOCATIONS, windowPage } from "../../e2e/stock-adjust/support";

const ARTICLES = 100_000;
const ROUNDS = 3;
const IDLE_MS = 2_000;
const WAIT_MS = 300_000;
const TITLE = "Inventario articoli da file";

// The peer holds as many articles as the file names, each with a code of its own; what is measured
// is the page, so the test command's build of the peer serves.
const peer = await startPeer({ args: ["--articles", String(ARTICLES)], startTimeoutMs: 300_000 });
const client = await openPeerSession(peer.url, "magazzino", "magazzino-demo");
const codes = (await articleCodes()).slice(0, ARTICLES);
client.socket.close();

const folder = await mkdtemp(join(tmpdir(), "vantrel-stock-file-"));
const header = ["Codice", ...LOCATIONS.map((location) => location.value)];
const rows = codes.map((code, i) => [code, i % 7, 0, (i * 3) % 5, 0, i % 3, i % 2]);
const book = utils.book_new();
utils.book_append_sheet(book, utils.aoa_to_sheet([header, ...rows]), "Inventario");
const files = {
  xlsx: join(folder, "inventario.xlsx"),
  csv: join(folder, "inventario.csv"),
  first: join(folder, "primo.csv"),
};
// Compressed, with the codes in the shared strings, as spreadsheet programs save a workbook.
await writeFile(
  files.xlsx,
  write(book, { type: "buffer", bookType: "xlsx", compression: true, bookSST: true }) as Buffer,
);
const csvOf = (lines: (string | number)[][]): string => lines.map((row) => row.join(";")).join("\n") + "\n";
await writeFile(files.csv, csvOf([header, ...rows.slice(0, -1)]));
await writeFile(files.first, csvOf([header, ...rows.slice(0, 1)]));

const { app, page } = await openScreenAs(peer, "magazzino", "Articoli");
page.setDefaultTimeout(WAIT_MS);
await page.getByRole("button", { name: "Rettifica giacenza da file" }).click();
const window = await windowPage(page, TITLE);
const figures: string[] = [];

afterAll(async () => {
  await app.close();
  await peer.stop();
  await rm(folder, { recursive: true, force: true });
  console.log(["", "stock file benchmark figures:", ...figures].join("\n"));
});

/** Counts the page's animation frames until `stop` is called in the page; answers them per second. */
async function startFrames(target: Page): Promise<void> {
  await target.evaluate(() => {
    const state = { frames: 0, started: performance.now(), running: true };
    Object.assign(globalThis, { benchFrames: state });
    const step = (): void => {
      if (!state.running) return;
      state.frames += 1;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}
async function stopFrames(target: Page): Promise<number> {
  return target.evaluate(() => {
    const state = (
      globalThis as unknown as { benchFrames: { frames: number; started: number; running: boolean } }
    ).benchFrames;
    state.running = false;
    return state.frames / ((performance.now() - state.started) / 1000);
  });
}

const idleRates: number[] = [];
async function idleRate(): Promise<number> {
  await startFrames(page);
  await page.waitForTimeout(IDLE_MS);
  const rate = await stopFrames(page);
  idleRates.push(rate);
  return rate;
}

/** Each file's article count: the csv leaves the last article out, so each read changes the grid's row count. */
const counts = { xlsx: ARTICLES, csv: ARTICLES - 1, first: 1 };

/** Chooses the file and waits until the grid holds its articles and the trailing line; answers the seconds. */
async function fill(kind: keyof typeof files, chosen: () => Promise<void> = async () => {}): Promise<number> {
  const button = window.getByRole("button", { name: "Seleziona file Excel/CSV" });
  const chooser = page.waitForEvent("filechooser");
  await button.click();
  await chosen();
  const started = performance.now();
  await (await chooser).setFiles(files[kind]);
  const grid = window.locator("table").first();
  const expected = String(counts[kind] + 2);
  // Polled in the page on every frame, so the wait adds no delay of its own.
  await grid.evaluate(
    (table, count) =>
      new Promise<void>((resolve) => {
        const check = (): void => {
          if (table.getAttribute("aria-rowcount") === count) resolve();
          else requestAnimationFrame(check);
        };
        check();
      }),
    expected,
  );
  return (performance.now() - started) / 1000;
}

// The window reads the codes of all the articles when it opens: a first file of one line, chosen at
// once, waits for them, so that every round starts from a page at rest.
const firstSeconds = await fill("first");
figures.push(
  `one line chosen as the window opens, filled once the codes of ${ARTICLES.toLocaleString("en")} ` +
    `articles are read: ${(firstSeconds * 1000).toFixed(0)} ms`,
);

async function choose(kind: "xlsx" | "csv"): Promise<void> {
  const idle = await idleRate();
  const seconds = await fill(kind, () => startFrames(page));
  const busy = await stopFrames(page);
  figures.push(
    `${kind.padEnd(4)}: ${counts[kind].toLocaleString("en")} rows in ${(seconds * 1000).toFixed(0)} ms, ` +
      `${Math.round(counts[kind] / seconds).toLocaleString("en")} rows/s (goal at least 20,000); ` +
      `frames ${busy.toFixed(1)}/s against ${idle.toFixed(1)}/s idle: ${(busy / idle).toFixed(2)} (goal at least 0.8)`,
  );
}

describe(`the stock count file of ${ARTICLES.toLocaleString("en")} articles × ${LOCATIONS.length} locations`, () => {
  // Each round chooses the xlsx, then the csv, in the same window: a new file replaces the grid.
  bench(
    "choosing the xlsx, then the csv, until the grid is filled",
    async () => {
      await choose("xlsx");
      await choose("csv");
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
