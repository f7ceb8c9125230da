// The peer under load, over loopback only and bounded in count and time: 10, 100 and 1,000 clients
// calling `general::get_session_info` in a loop for a few seconds (requests per second, p50 and p99
// latency, errors), then one client's call latency while another client exports a 100,000-row table
// and while another reads a 10,000,000-row stream. The peer is the optimised build (build/release).
// Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/peer
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer, type PeerSession, type RunningPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "./optimisedPeer";

const CLIENTS = [10, 100, 1_000];
const LOOP_MS = 3_000;
const EXPORT_ROWS = 100_000;
const STREAM_ROWS = 10_000_000;
const ARTICLES = "articoli_main_page::get_articoli";
const NONE = { variant: "None" } as const;
/** Logins opened at once while the clients connect. */
const LOGIN_BATCH = 50;

const executable = buildOptimisedPeer();
const figures: string[] = [];
afterAll(() => {
  console.log(["", "peer load benchmark figures:", ...figures].join("\n"));
});

/** One call on a given session: the generated api is bound to that session's client for the call. */
function sessionInfo(session: PeerSession): Promise<unknown> {
  api.general.__tavixBind(session.client);
  return api.general.get_session_info();
}

interface Loop {
  latencies: number[];
  errors: number;
}

/** Calls in a loop on the session until `until` says stop; every call's latency in ms. */
async function callLoop(session: PeerSession, until: () => boolean, into: Loop): Promise<void> {
  while (!until()) {
    const started = performance.now();
    try {
      await sessionInfo(session);
      into.latencies.push(performance.now() - started);
    } catch {
      into.errors += 1;
    }
  }
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? Number.NaN;
}

function summary(loop: Loop, seconds: number): string {
  const sorted = [...loop.latencies].sort((a, b) => a - b);
  return (
    `${Math.round(loop.latencies.length / seconds).toLocaleString("en")} requests/s, ` +
    `p50 ${percentile(sorted, 50).toFixed(2)} ms, p99 ${percentile(sorted, 99).toFixed(2)} ms, ${loop.errors} errors`
  );
}

async function openSessions(peer: RunningPeer, count: number): Promise<PeerSession[]> {
  const sessions: PeerSession[] = [];
  for (let at = 0; at < count; at += LOGIN_BATCH) {
    const batch = Math.min(LOGIN_BATCH, count - at);
    sessions.push(
      ...(await Promise.all(
        Array.from({ length: batch }, () => openPeerSession(peer.url, ADMIN.username, ADMIN.password)),
      )),
    );
  }
  return sessions;
}

async function closeSessions(sessions: PeerSession[]): Promise<void> {
  for (const s of sessions) s.socket.close();
  await Promise.all(sessions.map((s) => s.closed));
}

/** A second client's call latency while `work` runs on another session. */
async function latencyDuring(
  peer: RunningPeer,
  work: (session: PeerSession) => Promise<number>,
): Promise<{ loop: Loop; seconds: number; size: number }> {
  const [worker, canary] = await openSessions(peer, 2);
  if (worker === undefined || canary === undefined) throw new Error("no sessions");
  let done = false;
  const loop: Loop = { latencies: [], errors: 0 };
  const started = performance.now();
  const canaryLoop = callLoop(canary, () => done, loop);
  const size = await work(worker).finally(() => {
    done = true;
  });
  await canaryLoop;
  const seconds = (performance.now() - started) / 1000;
  await closeSessions([worker, canary]);
  return { loop, seconds, size };
}

describe("peer under load", () => {
  bench(
    "10, 100 and 1,000 clients calling in a loop",
    async () => {
      const peer = await startPeer({ executable });
      try {
        for (const count of CLIENTS) {
          const sessions = await openSessions(peer, count);
          const loop: Loop = { latencies: [], errors: 0 };
          const ends = performance.now() + LOOP_MS;
          const started = performance.now();
          await Promise.all(sessions.map((s) => callLoop(s, () => performance.now() >= ends, loop)));
          const seconds = (performance.now() - started) / 1000;
          figures.push(`${count.toLocaleString("en")} clients: ${summary(loop, seconds)}`);
          await closeSessions(sessions);
        }
      } finally {
        await peer.stop();
      }
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );

  bench(
    `a call beside a ${EXPORT_ROWS.toLocaleString("en")}-row export and a ${STREAM_ROWS.toLocaleString("en")}-row stream`,
    async () => {
      const peer = await startPeer({ executable });
      try {
        await peer.control("generate-table", { path: ARTICLES, rows: EXPORT_ROWS, seed: 3 });
        const exported = await latencyDuring(peer, async (session) => {
          api.articoli_main_page.__tavixBind(session.client);
          const { stream } = await api.articoli_main_page.get_articoli_export({ order_by: 0 }, NONE, NONE, {
            variant: "Xlsx",
          });
          let bytes = 0;
          for await (const chunk of stream) bytes += chunk.length;
          return bytes;
        });
        figures.push(
          `during an Xlsx export of ${EXPORT_ROWS.toLocaleString("en")} rows (${(exported.size / 1e6).toFixed(1)} MB in ` +
            `${exported.seconds.toFixed(2)} s), another client: ${summary(exported.loop, exported.seconds)} (goal p99 50 ms)`,
        );
        await peer.control("generate-table", { path: ARTICLES, rows: STREAM_ROWS, seed: 4 });
        const streamed = await latencyDuring(peer, async (session) => {
          api.articoli_main_page.__tavixBind(session.client);
          const { stream } = await api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE);
          let rows = 0;
          for await (const batch of stream) rows += batch.length;
          return rows;
        });
        figures.push(
          `during a stream of ${STREAM_ROWS.toLocaleString("en")} rows (${streamed.size.toLocaleString("en")} read after the first page in ` +
            `${streamed.seconds.toFixed(2)} s), another client: ${summary(streamed.loop, streamed.seconds)} (goal p99 50 ms)`,
        );
      } finally {
        await peer.stop();
      }
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
