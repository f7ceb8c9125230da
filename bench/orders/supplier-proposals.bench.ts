// "Ordini automatici" over the largest article set the peer generates (1,000,000 articles), on the
// optimised peer: the articles weighed per second while every supplier's proposal is computed and
// streamed to a Node client through the application's generated reader (the goal: 500,000). Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/orders/supplier-proposals.bench.ts
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const ARTICLES = 1_000_000;
const ROUNDS = 3;

// Seeding a million articles takes far longer than the usual start.
const peer = await startPeer({
  executable: buildOptimisedPeer(),
  args: ["--articles", String(ARTICLES)],
  startTimeoutMs: 600_000,
});
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);

const rates: number[] = [];
const figures: string[] = [];

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  figures.push(
    `best: ${Math.round(Math.max(...rates)).toLocaleString("en")} articles/s ` +
      `(of ${ROUNDS}; goal at least 500,000)`,
  );
  console.log(["", "proposals benchmark figures:", ...figures].join("\n"));
});

/** Computes and reads every supplier's proposal once, as "Ordini automatici" does. */
async function readProposals(): Promise<void> {
  const started = performance.now();
  const { initial, stream } = await api.ordini_a_fornitore_main_page.get_ordini_automatici({ order_by: 0 });
  let rows = initial.rows.length;
  let amount = 0;
  for (let i = 0; i < initial.rows.length; i++) amount += initial.rows.get(i).amount;
  for await (const batch of stream) {
    for (let i = 0; i < batch.length; i++) amount += batch.get(i).amount;
    rows += batch.length;
  }
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total || Number.isNaN(amount)) throw new Error(`read ${rows} of ${initial.total}`);
  const rate = ARTICLES / seconds;
  rates.push(rate);
  figures.push(
    `${rows} suppliers' proposals over ${ARTICLES.toLocaleString("en")} articles in ` +
      `${(seconds * 1000).toFixed(0)} ms, ${Math.round(rate).toLocaleString("en")} articles/s`,
  );
}

describe(`"Ordini automatici" over ${ARTICLES.toLocaleString("en")} articles`, () => {
  bench("every supplier's proposal", readProposals, { iterations: ROUNDS, warmupIterations: 0, time: 0 });
});
