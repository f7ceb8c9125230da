// What retained table rows cost in Chromium: the stock list page (the tables fixture) reads a whole server
// table stream of 10,000 and then of 10,000,000 rows, each in a browser of its own; after a collection the
// browser's memory (proportional set size of all its processes, and the page's JavaScript heap and array
// buffers) is compared with the rows' size on the wire, counted by a Node client reading the same stream.
// Goal: 10,000,000 rows cost at most 1.2 times their wire size above the page at 10,000 rows. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/stream-memory
// It prints its figures; nothing passes or fails on them.
import { readdirSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { afterAll, bench, describe } from "vitest";
import { buildTablesFixture } from "../../e2e/fixtures/tables/build-tables-fixture";
import type {} from "../../e2e/fixtures/tables/fixture-api";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { CHROMIUM_PATH } from "../../e2e/support/browser";
import { serveStatic } from "../../e2e/support/static-server";
import { api } from "../../src/tavix-api";

const TABLE = "articoli_main_page::get_giacenze";
const SIZES = [10_000, 10_000_000];
const WAIT_MS = 900_000;
const NONE = { variant: "None" } as const;
const MB = 1024 * 1024;

const peer = await startPeer();
const out = await mkdtemp(join(tmpdir(), "vantrel-stream-memory-"));
await buildTablesFixture(out);
const site = await serveStatic(out);
const figures: string[] = [];

afterAll(async () => {
  await site.close();
  await peer.stop();
  await rm(out, { recursive: true, force: true });
  console.log(["", "stream memory figures:", ...figures].join("\n"));
});

/** Every process below `root` (itself included), from /proc. */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // The process ended while the list was read.
    }
  }
  const tree: number[] = [];
  const visit = (pid: number): void => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return tree;
}

/** Proportional set size of a process in bytes (0 once it has ended). */
function pss(pid: number): number {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

interface Retained {
  readonly processes: number;
  readonly heap: number;
  readonly buffers: number;
  readonly seconds: number;
}

/** Opens the list in a browser of its own, reads the whole stream, collects, and measures. */
async function readInBrowser(): Promise<Retained> {
  const server = await chromium.launchServer({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  try {
    const browser = await chromium.connect(server.wsEndpoint());
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.setDefaultTimeout(WAIT_MS);
    // Counts what the page's sockets receive, without keeping any of it.
    await page.addInitScript(() => {
      const counts = { bytes: 0, messages: 0 };
      Object.assign(window, { __received: counts });
      const counted = new WeakSet<WebSocket>();
      const add = WebSocket.prototype.addEventListener;
      WebSocket.prototype.addEventListener = function (this: WebSocket, ...args: Parameters<typeof add>) {
        if (args[0] === "message" && !counted.has(this)) {
          counted.add(this);
          add.call(this, "message", (event: Event) => {
            const data = (event as MessageEvent).data as unknown;
            counts.messages++;
            counts.bytes += data instanceof ArrayBuffer ? data.byteLength : 0;
          });
        }
        return add.apply(this, args);
      } as typeof add;
    });
    const query = new URLSearchParams({ server: peer.url, user: ADMIN.username, password: ADMIN.password });
    const started = performance.now();
    await page.goto(`${site.url}?${query.toString()}`, { waitUntil: "load" });
    await page.waitForFunction(() => window.__tables.readingTimes.allRowsAt !== undefined, null, {
      timeout: WAIT_MS,
    });
    const seconds = (performance.now() - started) / 1000;
    const cdp = await page.context().newCDPSession(page);
    // Array buffers are freed by the sweeper after a collection: collect, let it run, collect again.
    for (let i = 0; i < 3; i++) {
      await cdp.send("HeapProfiler.collectGarbage");
      await page.waitForTimeout(1000);
    }
    const usage = (await cdp.send("Runtime.getHeapUsage")) as {
      usedSize: number;
      backingStorageSize?: number;
    };
    const received = (await page.evaluate(
      () => (window as unknown as { __received: unknown }).__received,
    )) as {
      bytes: number;
      messages: number;
    };
    figures.push(`  the page received ${received.messages} messages, ${mb(received.bytes)}`);
    const processes = processTree(server.process().pid ?? 0).reduce((sum, pid) => sum + pss(pid), 0);
    await browser.close();
    return { processes, heap: usage.usedSize, buffers: usage.backingStorageSize ?? 0, seconds };
  } finally {
    await server.close();
  }
}

/** Bytes of the stream's messages as they arrive, read by a Node client. */
async function wireBytes(): Promise<number> {
  const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
  let bytes = 0;
  session.socket.on("message", (data: ArrayBuffer | Buffer) => void (bytes += data.byteLength));
  try {
    const { stream } = await api.articoli_main_page.get_giacenze({ order_by: 0 }, NONE, NONE);
    for await (const batch of stream) void batch;
    return bytes;
  } finally {
    session.socket.close();
  }
}

const mb = (bytes: number): string => `${(bytes / MB).toFixed(0)} MB`;

// vitest repeats a bench; one measurement is what this one is for.
let done = false;
describe("retained table rows in Chromium", () => {
  bench(
    `stock list of ${SIZES.map((n) => n.toLocaleString("en")).join(" and ")} rows`,
    async () => {
      if (done) return;
      done = true;
      const measured: { rows: number; retained: Retained; wire: number }[] = [];
      for (const rows of SIZES) {
        await peer.control("generate-table", { path: TABLE, rows, seed: 1 });
        const wire = await wireBytes();
        const kept = await readInBrowser();
        measured.push({ rows, retained: kept, wire });
        figures.push(
          `${rows.toLocaleString("en")} rows (${mb(wire)} on the wire, ${(wire / rows).toFixed(1)} bytes a row), ` +
            `read in ${kept.seconds.toFixed(1)} s: browser ${mb(kept.processes)}, ` +
            `page heap ${mb(kept.heap)}, array buffers ${mb(kept.buffers)}`,
        );
      }
      const [small, large] = measured as [(typeof measured)[0], (typeof measured)[0]];
      const extraRows = large.rows - small.rows;
      const extraWire = large.wire - small.wire;
      const extra = large.retained.processes - small.retained.processes;
      const inPage =
        large.retained.heap + large.retained.buffers - small.retained.heap - small.retained.buffers;
      const ratio = extra / extraWire;
      figures.push(
        `above the page at ${small.rows.toLocaleString("en")} rows: browser +${mb(extra)} ` +
          `(${(extra / extraRows).toFixed(1)} bytes a row), page heap and buffers +${mb(inPage)} ` +
          `(${(inPage / extraRows).toFixed(1)} bytes a row), for ${(extraWire / extraRows).toFixed(1)} bytes a row on the wire`,
        `ratio: retained rows cost ${ratio.toFixed(2)} times their wire size in the browser ` +
          `(${(inPage / extraWire).toFixed(2)} in the page); goal at most 1.2: ${ratio <= 1.2 ? "met" : "NOT met"}`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
