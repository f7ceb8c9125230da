// Table streams and exports of the peer, measured against limits taken in the same run: rows per
// second into a Node client through the application's generated reader (every field of every row
// read), against raw `ws` over loopback at the same bytes per message; the database road against the
// generated one, with the share of a core the peer used; export times, the peer's peak memory (its
// seeded demo included) and what each export adds to its resident memory at 10,000 to 1,000,000
// rows; the peer's memory while it streams 10,000,000 rows. The client's CPU time per row is printed
// too: on a busy machine it moves less than the rates do. The peer is an optimised build of its own
// (build/release, Release at -O2, only vantrel-peer). Run with
//   npx vitest bench --run -c vitest.e2e.config.ts bench/peer-streams
// It prints its figures; nothing passes or fails on them. With VANTREL_BENCH_PROFILE=FILE, the decoded
// read of the generated table is profiled in the client and the profile (of Chrome's and Node's
// --cpu-prof format) is written to FILE.
import { readFileSync, writeFileSync } from "node:fs";
import { Session } from "node:inspector/promises";
import { Worker } from "node:worker_threads";
import WebSocket from "ws";
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer, type PeerSession, type RunningPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const ARTICLES = "articoli_main_page::get_articoli";
const NONE = { variant: "None" } as const;
const STREAM_ROWS = 3_000_000;
const SOAK_ROWS = 10_000_000;
const EXPORT_ROWS = [10_000, 100_000, 1_000_000];
const GOAL_ROWS_PER_SECOND = 3_000_000;

const executable = buildOptimisedPeer();
const figures: string[] = [];
afterAll(() => {
  console.log(["", "peer streams benchmark figures:", ...figures].join("\n"));
});

/** The peer's resident memory now and at its peak, in MB. */
function memory(pid: number): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (key: string): number => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)?.[1] ?? 0);
  return { rss: kb("VmRSS") / 1024, peak: kb("VmHWM") / 1024 };
}

/** Samples the peer's resident memory until stopped; stop() gives the most seen, in MB. */
function sampleResident(pid: number, everyMs: number): { stop(): number } {
  let most = memory(pid).rss;
  const timer = setInterval(() => {
    most = Math.max(most, memory(pid).rss);
  }, everyMs);
  return {
    stop: () => {
      clearInterval(timer);
      return Math.max(most, memory(pid).rss);
    },
  };
}

/** The peer's CPU time so far in seconds (user and system; the kernel counts in ticks of 1/100 s). */
function cpuSeconds(pid: number): number {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.split(" ") ?? [];
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

interface Read {
  rows: number;
  bytes: number;
  messages: number;
  seconds: number;
  peakRss: number;
  /** The share of one core the peer used while the rows were read. */
  peerCpu: number;
  /** The client's CPU seconds (all its threads): steadier than the rate when the machine is busy. */
  clientCpu: number;
}

/**
 * Reads a whole article stream, every field of every row (or, with `decode` false, only each batch's
 * length: what the peer and the transport cost without the reader's work), sampling the peer's memory.
 */
async function readArticles(peer: RunningPeer, session: PeerSession, decode = true): Promise<Read> {
  let bytes = 0;
  let messages = 0;
  const count = (data: ArrayBuffer | Buffer): void => {
    bytes += data.byteLength;
    messages += 1;
  };
  session.socket.on("message", count);
  const resident = sampleResident(peer.pid, 50);
  const cpuBefore = cpuSeconds(peer.pid);
  const clientBefore = process.cpuUsage();
  const started = performance.now();
  const { initial, stream } = await api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE);
  let rows = 0;
  let check = 0;
  const take = (row: {
    quantity: { upper: number; lower: number };
    bottle_size: { upper: number; lower: number };
    id: number;
    pieces_per_blister: { upper: number; lower: number };
    unit: { value: string };
    code: { value: string };
    description: { value: string };
    classification: { value: string };
    has_bom: boolean;
  }): void => {
    check +=
      row.quantity.lower +
      row.bottle_size.upper +
      row.id +
      row.pieces_per_blister.lower +
      row.unit.value.length +
      row.code.value.length +
      row.description.value.length +
      row.classification.value.length +
      (row.has_bom ? 1 : 0);
    rows += 1;
  };
  for (let i = 0; i < initial.rows.length; i++) take(initial.rows.get(i));
  for await (const batch of stream) {
    if (!decode) {
      rows += batch.length;
      check += 1;
      continue;
    }
    for (let i = 0; i < batch.length; i++) take(batch.get(i));
  }
  const seconds = (performance.now() - started) / 1000;
  const peerCpu = (cpuSeconds(peer.pid) - cpuBefore) / seconds;
  const clientUsage = process.cpuUsage(clientBefore);
  const clientCpu = (clientUsage.user + clientUsage.system) / 1e6;
  const peakRss = resident.stop();
  session.socket.off("message", count);
  if (rows !== initial.total || check === 0) throw new Error(`read ${rows} of ${initial.total} rows`);
  return { rows, bytes, messages, seconds, peakRss, peerCpu, clientCpu };
}

/** Runs `read` under the client's CPU profiler when VANTREL_BENCH_PROFILE names a file to write. */
async function profiled<T>(read: () => Promise<T>): Promise<T> {
  const file = process.env["VANTREL_BENCH_PROFILE"];
  if (file === undefined || file === "") return read();
  const inspector = new Session();
  inspector.connect();
  try {
    await inspector.post("Profiler.enable");
    await inspector.post("Profiler.start");
    const result = await read();
    const { profile } = await inspector.post("Profiler.stop");
    writeFileSync(file, JSON.stringify(profile));
    return result;
  } finally {
    inspector.disconnect();
  }
}

/** Raw `ws` over loopback: a server in a worker thread sends `messages` messages of `size` bytes. */
async function rawWebSocket(messages: number, size: number): Promise<number> {
  const worker = new Worker(
    `const { WebSocketServer } = require("ws");
     const { parentPort, workerData } = require("node:worker_threads");
     const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
     server.on("listening", () => parentPort.postMessage(server.address().port));
     server.on("connection", (socket) => {
       const payload = Buffer.alloc(workerData.size, 7);
       let sent = 0;
       const pump = () => {
         while (sent < workerData.messages && socket.bufferedAmount < 8 * 1024 * 1024) {
           socket.send(payload);
           sent += 1;
         }
         if (sent < workerData.messages) setImmediate(pump);
       };
       pump();
     });`,
    { eval: true, workerData: { messages, size } },
  );
  const port = await new Promise<number>((resolve) => worker.once("message", resolve));
  const socket = new WebSocket(`ws://127.0.0.1:${port}`);
  socket.binaryType = "arraybuffer";
  const seconds = await new Promise<number>((resolve, reject) => {
    let received = 0;
    let started = 0;
    socket.on("open", () => {
      started = performance.now();
    });
    socket.on("message", () => {
      received += 1;
      if (received === messages) resolve((performance.now() - started) / 1000);
    });
    socket.on("error", reject);
  });
  socket.close();
  await worker.terminate();
  return seconds;
}

const rate = (rows: number, seconds: number): string =>
  `${Math.round(rows / seconds).toLocaleString("en")} rows/s`;

/** The share of a core the peer used, and its CPU time per row (steadier than the share on a busy machine). */
const peerCost = (read: Read): string =>
  `the peer busy ${read.peerCpu.toFixed(2)} of a core, ${((read.peerCpu * read.seconds * 1e9) / read.rows).toFixed(0)} ns of CPU a row`;

/** What the client's CPU took per row, and the rate that would give if it had a core to itself. */
const clientCost = (read: Read): string =>
  `the client took ${((read.clientCpu / read.rows) * 1e9).toFixed(0)} ns of CPU a row ` +
  `(${Math.round(read.rows / read.clientCpu).toLocaleString("en")} rows per CPU second)`;

async function withPeer<T>(run: (peer: RunningPeer, session: PeerSession) => Promise<T>): Promise<T> {
  const peer = await startPeer({ executable });
  const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
  try {
    return await run(peer, session);
  } finally {
    session.socket.close();
    await peer.stop();
  }
}

async function exportOnce(
  format: "Xlsx" | "Pdf",
  rows: number,
): Promise<{ seconds: number; peak: number; bytes: number; before: number; during: number }> {
  return withPeer(async (peer) => {
    await peer.control("generate-table", { path: ARTICLES, rows, seed: 5 });
    // The peer's peak includes its seeding; what the export itself takes shows in its resident memory.
    const before = memory(peer.pid).rss;
    const resident = sampleResident(peer.pid, 20);
    const started = performance.now();
    const { stream } = await api.articoli_main_page.get_articoli_export({ order_by: 0 }, NONE, NONE, {
      variant: format,
    });
    let bytes = 0;
    for await (const chunk of stream) bytes += chunk.length;
    const seconds = (performance.now() - started) / 1000;
    return { seconds, peak: memory(peer.pid).peak, bytes, before, during: resident.stop() };
  });
}

describe("peer table streams", () => {
  bench(
    `generated and database tables of ${STREAM_ROWS.toLocaleString("en")} rows into the Node client`,
    async () => {
      const generated = await withPeer(async (peer, session) => {
        await peer.control("generate-table", { path: ARTICLES, rows: STREAM_ROWS, seed: 1 });
        return profiled(() => readArticles(peer, session));
      });
      const undecoded = await withPeer(async (peer, session) => {
        await peer.control("generate-table", { path: ARTICLES, rows: STREAM_ROWS, seed: 1 });
        return readArticles(peer, session, false);
      });
      const database = await withPeer(async (peer, session) => {
        await peer.control("generate-table", {
          path: ARTICLES,
          rows: STREAM_ROWS,
          seed: 1,
          store: "database",
        });
        return readArticles(peer, session);
      });
      const size = Math.round(generated.bytes / generated.messages);
      const rawSeconds = await rawWebSocket(generated.messages, size);
      const rowsPerMessage = generated.rows / generated.messages;
      const rawRows = (generated.messages * rowsPerMessage) / rawSeconds;
      const generatedRate = generated.rows / generated.seconds;
      const databaseRate = database.rows / database.seconds;
      figures.push(
        `generated table: ${rate(generated.rows, generated.seconds)} (${(generated.bytes / generated.rows).toFixed(1)} bytes/row, ` +
          `${generated.messages} messages of ${size} bytes, ${peerCost(generated)}; ${clientCost(generated)}); goal ${GOAL_ROWS_PER_SECOND.toLocaleString("en")} rows/s: ` +
          `ratio ${(generatedRate / GOAL_ROWS_PER_SECOND).toFixed(2)}`,
        `raw ws over loopback, same messages: ${rate(generated.messages * rowsPerMessage, rawSeconds)} ` +
          `(${(generated.bytes / rawSeconds / 1e6).toFixed(0)} MB/s); generated / raw = ${(generatedRate / rawRows).toFixed(2)} (goal 0.33)`,
        `generated table, batches not decoded: ${rate(undecoded.rows, undecoded.seconds)} ` +
          `(${peerCost(undecoded)}; ${clientCost(undecoded)}); ` +
          `decoded / not decoded = ${(generatedRate / (undecoded.rows / undecoded.seconds)).toFixed(2)}`,
        `database table: ${rate(database.rows, database.seconds)} (${peerCost(database)}); database / generated = ${(databaseRate / generatedRate).toFixed(2)} (goal 0.50)`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );

  bench(
    `peer memory while streaming ${SOAK_ROWS.toLocaleString("en")} rows`,
    async () => {
      await withPeer(async (peer, session) => {
        await peer.control("generate-table", { path: ARTICLES, rows: SOAK_ROWS, seed: 2 });
        const before = memory(peer.pid).rss;
        const read = await readArticles(peer, session);
        figures.push(
          `streaming ${read.rows.toLocaleString("en")} rows: ${rate(read.rows, read.seconds)}; peer memory ${before.toFixed(0)} MB ` +
            `before, at most ${read.peakRss.toFixed(0)} MB while streaming (ratio ${(read.peakRss / before).toFixed(2)})`,
        );
      });
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );

  bench(
    "exports of 10,000 to 1,000,000 rows",
    async () => {
      for (const format of ["Xlsx", "Pdf"] as const) {
        const results = [];
        for (const rows of EXPORT_ROWS) results.push({ rows, ...(await exportOnce(format, rows)) });
        const [small, , large] = results;
        for (const r of results) {
          figures.push(
            `${format} export of ${r.rows.toLocaleString("en")} rows: ${r.seconds.toFixed(2)} s (limit 3 s at 100,000: ` +
              `${r.rows === 100_000 ? (r.seconds / 3).toFixed(2) : "-"}), ${(r.bytes / 1e6).toFixed(1)} MB file, ` +
              `peer peak ${r.peak.toFixed(0)} MB (limit 100 MB: ${(r.peak / 100).toFixed(2)}); ` +
              `resident ${r.before.toFixed(0)} MB before, at most ${r.during.toFixed(0)} MB during it ` +
              `(+${(r.during - r.before).toFixed(1)} MB)`,
          );
        }
        if (small !== undefined && large !== undefined) {
          figures.push(
            `${format} peak memory 1,000,000 / 10,000 rows: ${(large.peak / small.peak).toFixed(2)} (flat = 1)`,
          );
        }
      }
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
