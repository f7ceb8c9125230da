// Table streams and exports of the peer, measured against limits taken in the same run: rows per
// second into a Node client through the application's generated reader (every field of every row
// read), against raw `ws` over loopback at the same bytes per message; the database road against the
// generated one, with the share of a core the peer used; export times, the peer's peak memory (its
// seeded demo included) and what each export adds to its resident memory at 10,000 to 1,000,000
// rows; the peer's memory while it streams 10,000,000 rows. The client's CPU time per row is printed
// too: on a busy machine it moves less than the rates do. The peer is an optimised build of its own
// (build/release, Release at -O2, only vantrel-peer).
//
// The stream roads (generated decoded, generated not decoded, database, raw `ws`) each keep their peer
// or server and their connection for the whole benchmark, and each is read once whole before any
// timed pass, a read that is not kept: a process whose heap is still growing takes every page of it
// fresh from the system, which on a virtual machine costs tens of microseconds a page, so a first read
// is two to three times slower than the next and the road read first would lose to the others. The
// timed passes then read every road in an order that turns round from pass to pass; each pass prints
// the minor page faults of the client and of the peer (still growing heaps show there), and the
// figures are the medians of the passes.
//
// Raw `ws` runs in a Node process of its own (its client, and its server in a worker thread), whose
// malloc keeps what it freed. In the benchmark's own process it swung from 5 to 16 M rows/s between
// runs, for two reasons. Its server spun on setImmediate while its socket was full, a core's worth of
// CPU taken from the reader and the engine's threads on two cores (and counted in its CPU a row): it
// now waits for the socket to drain. And its reader takes two fresh 64 kB buffers a message (the
// socket's read, ws's copy of the message) that only a garbage collection driven by their outside
// memory frees, tens of MB at once; glibc then gives the top of its heap back to the system, and the
// next buffers fault in fresh pages, 3,000 to 17,000 a pass at 13-36 µs a page on this VM, more the
// larger the process's heap (a test process holding 450 MB of objects read 4-8 M rows/s, 12-16 M with
// malloc told to keep its memory). Our client's roads take few fresh pages once warm: their rows'
// objects keep the young generation collecting every few messages, so their buffers are reused.
//
// Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/peer-streams
// It prints its figures; nothing passes or fails on them. With VANTREL_BENCH_PROFILE=FILE, the first
// timed decoded read of the generated table is profiled in the client and the profile (of Chrome's and
// Node's --cpu-prof format) is written to FILE.
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { Session } from "node:inspector/promises";
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer, type PeerSession, type RunningPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";
import type { ArticleListRowView } from "../../src/tavix-api/types";
import { fieldSum } from "./articleRows";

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

/** A process's CPU time (user and system, in seconds) and its minor page faults so far. */
interface Usage {
  cpu: number;
  faults: number;
}

/** The peer's usage so far (the kernel counts its CPU time in ticks of 1/100 s). */
function peerUsage(pid: number): Usage {
  // The fields after the command's closing parenthesis: minflt is the 8th, utime and stime the 12th and 13th.
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.split(" ") ?? [];
  return { cpu: (Number(fields[11]) + Number(fields[12])) / 100, faults: Number(fields[7]) };
}

/** The client's usage so far, all its threads. */
function clientUsage(): Usage {
  const usage = process.resourceUsage();
  return { cpu: (usage.userCPUTime + usage.systemCPUTime) / 1e6, faults: usage.minorPageFault };
}

const since = (before: Usage, after: Usage): Usage => ({
  cpu: after.cpu - before.cpu,
  faults: after.faults - before.faults,
});

interface Read {
  rows: number;
  bytes: number;
  messages: number;
  seconds: number;
  peakRss: number;
  /** The client's CPU seconds (all its threads; steadier than the rate when the machine is busy) and page faults. */
  client: Usage;
  /** The peer's CPU seconds and page faults while the rows were read; none for raw `ws`. */
  peer?: Usage;
}

/** Points the generated api at this session's client (each road keeps a peer of its own). */
function bindApi(session: PeerSession): void {
  for (const namespace of Object.values(api)) namespace.__tavixBind(session.client);
}

/**
 * Reads a whole article stream, every field of every row (or, with `decode` false, only each batch's
 * length: what the peer and the transport cost without the reader's work), sampling the peer's memory.
 */
async function readArticles(peer: RunningPeer, session: PeerSession, decode = true): Promise<Read> {
  bindApi(session);
  let bytes = 0;
  let messages = 0;
  const count = (data: ArrayBuffer | Buffer): void => {
    bytes += data.byteLength;
    messages += 1;
  };
  session.socket.on("message", count);
  const resident = sampleResident(peer.pid, 50);
  const peerBefore = peerUsage(peer.pid);
  const clientBefore = clientUsage();
  const started = performance.now();
  const { initial, stream } = await api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE);
  let rows = 0;
  let check = 0;
  const take = (row: ArticleListRowView): void => {
    check += fieldSum(row);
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
  const client = since(clientBefore, clientUsage());
  const peerUsed = since(peerBefore, peerUsage(peer.pid));
  const peakRss = resident.stop();
  session.socket.off("message", count);
  if (rows !== initial.total || check === 0) throw new Error(`read ${rows} of ${initial.total} rows`);
  return { rows, bytes, messages, seconds, peakRss, client, peer: peerUsed };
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

/** Raw `ws` over loopback: a process of its own, its server in a worker thread, one connection kept open. */
interface RawWebSocket {
  /** The server sends `messages` messages of `size` bytes; answers when the last arrived. */
  read(): Promise<Read>;
  close(): Promise<void>;
}

/** What the raw `ws` process answers for each read it was asked for. */
interface RawRead {
  bytes: number;
  messages: number;
  seconds: number;
  client: Usage;
}

// The raw process: its client reads when the parent asks and answers with what it measured itself (the
// rate, and its CPU time and page faults, those of its sending thread included). The server writes while
// less than 8 MB wait in its socket and then waits for the socket to drain.
const RAW_PROCESS = `
const WebSocket = require(process.env.RAW_WS);
const { Worker } = require("node:worker_threads");
const messages = Number(process.env.RAW_MESSAGES);
const worker = new Worker(
  \`const { WebSocketServer } = require(process.env.RAW_WS);
   const { parentPort } = require("node:worker_threads");
   const messages = Number(process.env.RAW_MESSAGES);
   const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
   server.on("listening", () => parentPort.postMessage(server.address().port));
   server.on("connection", (socket) => {
     const payload = Buffer.alloc(Number(process.env.RAW_SIZE), 7);
     // Each message asks for one read of every message.
     socket.on("message", () => {
       let sent = 0;
       const pump = () => {
         while (sent < messages && socket.bufferedAmount < 8 * 1024 * 1024) {
           socket.send(payload);
           sent += 1;
         }
         if (sent < messages) socket._socket.once("drain", pump);
       };
       pump();
     });
   });\`,
  { eval: true },
);
const usage = () => {
  const used = process.resourceUsage();
  return { cpu: (used.userCPUTime + used.systemCPUTime) / 1e6, faults: used.minorPageFault };
};
worker.once("message", (port) => {
  const socket = new WebSocket("ws://127.0.0.1:" + port);
  socket.binaryType = "arraybuffer";
  let received = 0;
  let bytes = 0;
  let arrived;
  socket.on("message", (data) => {
    received += 1;
    bytes += data.byteLength;
    if (received === messages) arrived();
  });
  socket.once("open", () => process.send("open"));
  process.on("message", () => {
    received = 0;
    bytes = 0;
    const before = usage();
    const started = performance.now();
    arrived = () => {
      const seconds = (performance.now() - started) / 1000;
      const after = usage();
      process.send({ bytes, messages, seconds, client: { cpu: after.cpu - before.cpu, faults: after.faults - before.faults } });
    };
    socket.send("go");
  });
});
`;

/** Malloc keeps up to 1 GB free at the top of its heap, and maps no block under 32 MB on its own. */
const RAW_MALLOC = "glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432";

async function openRawWebSocket(
  messages: number,
  size: number,
  rowsPerMessage: number,
): Promise<RawWebSocket> {
  const child = spawn(process.execPath, ["-e", RAW_PROCESS], {
    stdio: ["ignore", "inherit", "inherit", "ipc"],
    env: {
      ...process.env,
      RAW_WS: createRequire(import.meta.url).resolve("ws"),
      RAW_MESSAGES: String(messages),
      RAW_SIZE: String(size),
      // Its allocator keeps the memory it freed instead of giving the top of its heap back at once.
      GLIBC_TUNABLES: RAW_MALLOC,
    },
  });
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  const answer = <T>(): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const failed = (): void => reject(new Error("the raw ws process ended"));
      child.once("exit", failed);
      child.once("message", (message) => {
        child.off("exit", failed);
        resolve(message as T);
      });
    });
  await answer<string>();
  return {
    read: async () => {
      const read = answer<RawRead>();
      child.send("read");
      const { bytes, seconds, client } = await read;
      return { rows: messages * rowsPerMessage, bytes, messages, seconds, peakRss: 0, client };
    },
    close: async () => {
      child.kill();
      await exited;
    },
  };
}

const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1
    ? (sorted[middle] ?? Number.NaN)
    : ((sorted[middle - 1] ?? Number.NaN) + (sorted[middle] ?? Number.NaN)) / 2;
};

/** The median of some figures, with their range. */
const spread = (values: readonly number[], digits = 2): string =>
  `${median(values).toFixed(digits)} (median of ${values.length}, ${Math.min(...values).toFixed(digits)} to ` +
  `${Math.max(...values).toFixed(digits)})`;

const rate = (rows: number, seconds: number): string =>
  `${Math.round(rows / seconds).toLocaleString("en")} rows/s`;

/** One read's line: its rate, the CPU time a row of client and peer, and their page faults. */
const readLine = (label: string, read: Read): string => {
  const ns = (seconds: number): string => `${((seconds / read.rows) * 1e9).toFixed(0)} ns`;
  const peer = read.peer;
  return (
    `${label}: ${read.rows.toLocaleString("en")} rows in ${(read.seconds * 1000).toFixed(0)} ms, ` +
    `${rate(read.rows, read.seconds)}; CPU a row: client ${ns(read.client.cpu)}` +
    (peer === undefined
      ? ""
      : `, peer ${ns(peer.cpu)} (busy ${(peer.cpu / read.seconds).toFixed(2)} of a core)`) +
    `; page faults: client ${read.client.faults.toLocaleString("en")}` +
    (peer === undefined ? "" : `, peer ${peer.faults.toLocaleString("en")}`)
  );
};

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

const ROADS = ["generated", "not decoded", "database", "raw ws"] as const;
type Road = (typeof ROADS)[number];
/** Timed passes over every road, after the warm-up read of each. */
const PASSES = 5;

describe("peer table streams", () => {
  bench(
    `generated and database tables of ${STREAM_ROWS.toLocaleString("en")} rows into the Node client`,
    async () => {
      // The two generated roads read one peer; the database road has a peer of its own.
      const generatedPeer = await startPeer({ executable });
      const databasePeer = await startPeer({ executable });
      const generatedSession = await openPeerSession(generatedPeer.url, ADMIN.username, ADMIN.password);
      const databaseSession = await openPeerSession(databasePeer.url, ADMIN.username, ADMIN.password);
      let raw: RawWebSocket | undefined;
      try {
        await generatedPeer.control("generate-table", { path: ARTICLES, rows: STREAM_ROWS, seed: 1 });
        await databasePeer.control("generate-table", {
          path: ARTICLES,
          rows: STREAM_ROWS,
          seed: 1,
          store: "database",
        });
        const reads: Record<Road, Read[]> = { generated: [], "not decoded": [], database: [], "raw ws": [] };
        let warm = false;
        const read = async (road: Road): Promise<Read> => {
          if (road === "generated") {
            // The first timed read is the one profiled.
            if (!warm || reads.generated.length > 0) return readArticles(generatedPeer, generatedSession);
            return profiled(() => readArticles(generatedPeer, generatedSession));
          }
          if (road === "not decoded") return readArticles(generatedPeer, generatedSession, false);
          if (road === "database") return readArticles(databasePeer, databaseSession);
          if (raw === undefined) throw new Error("raw ws is not open");
          return raw.read();
        };
        // The warm-up: every road read once whole, not kept. Raw ws sends as many messages of the
        // generated table's mean size.
        let first: Read | undefined;
        for (const road of ROADS) {
          if (road === "raw ws" && first !== undefined) {
            raw = await openRawWebSocket(
              first.messages,
              Math.round(first.bytes / first.messages),
              first.rows / first.messages,
            );
          }
          const untimed = await read(road);
          first ??= untimed;
          figures.push(readLine(`warm-up ${road.padEnd(11)}`, untimed));
        }
        warm = true;
        for (let pass = 0; pass < PASSES; pass++) {
          for (const road of pass % 2 === 0 ? ROADS : [...ROADS].reverse()) {
            const timed = await read(road);
            reads[road].push(timed);
            figures.push(readLine(`pass ${pass + 1} ${road.padEnd(11)}`, timed));
          }
        }
        const rates = (road: Road): number[] => reads[road].map((r) => r.rows / r.seconds);
        const ratios = (road: Road, base: Road): number[] => {
          const bases = rates(base);
          return rates(road).map((r, i) => r / (bases[i] ?? Number.NaN));
        };
        const perRow = (road: Road, side: "client" | "peer"): string =>
          `${median(reads[road].map((r) => ((r[side]?.cpu ?? Number.NaN) / r.rows) * 1e9)).toFixed(0)} ns`;
        const generated = reads.generated[0];
        const messages =
          generated === undefined
            ? ""
            : `${(generated.bytes / generated.rows).toFixed(1)} bytes/row, ${generated.messages} messages of ` +
              `${Math.round(generated.bytes / generated.messages)} bytes, `;
        figures.push(
          `generated table: ${Math.round(median(rates("generated"))).toLocaleString("en")} rows/s, median of the ` +
            `passes (${messages}CPU a row: client ${perRow("generated", "client")}, peer ${perRow("generated", "peer")}); ` +
            `goal ${GOAL_ROWS_PER_SECOND.toLocaleString("en")} rows/s: ratio ` +
            spread(rates("generated").map((r) => r / GOAL_ROWS_PER_SECOND)),
          `raw ws over loopback, same messages: ${Math.round(median(rates("raw ws"))).toLocaleString("en")} rows/s; ` +
            `generated / raw = ${spread(ratios("generated", "raw ws"))} (goal 0.33)`,
          `generated table, batches not decoded: ${Math.round(median(rates("not decoded"))).toLocaleString("en")} rows/s ` +
            `(CPU a row: client ${perRow("not decoded", "client")}, peer ${perRow("not decoded", "peer")}); ` +
            `decoded / not decoded = ${spread(ratios("generated", "not decoded"))}`,
          `database table: ${Math.round(median(rates("database"))).toLocaleString("en")} rows/s ` +
            `(CPU a row: client ${perRow("database", "client")}, peer ${perRow("database", "peer")}); ` +
            `database / generated = ${spread(ratios("database", "generated"))} (goal 0.50)`,
        );
      } finally {
        await raw?.close();
        generatedSession.socket.close();
        databaseSession.socket.close();
        await generatedPeer.stop();
        await databasePeer.stop();
      }
    },
    { iterations: 1, warmupIterations: 0, warmupTime: 0, time: 0 },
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
