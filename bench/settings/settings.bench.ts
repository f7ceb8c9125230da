// An article list's candidates (the members stream of a new list) over the 100,000-article variant, against
// the plain article table stream on the same peer, alternated in one run: rows per second into a Node
// client through the generated readers, the fields each list shows read from every row (the goal: the
// members stream at no less than half the table's rate). The peer is the optimised build, started with
// `--articles 100000`. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/settings
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import type { SequenceView } from "@vantrel/flatweave";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";
import { rateFigures } from "../peer/rateFigures";

const ARTICLES = 100_000;
const ROUNDS = 3;
const NONE = { variant: "None" } as const;

const peer = await startPeer({
  executable: buildOptimisedPeer(),
  args: ["--articles", String(ARTICLES)],
  startTimeoutMs: 300_000,
});
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
const figures = rateFigures(["members", "table"] as const);

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  const ratio = figures.ratio("members", "table");
  console.log(
    figures.report(
      "settings benchmark figures:",
      `members / table: ${ratio.toFixed(3)} (best of ${ROUNDS} each; goal at least 0.5)`,
    ),
  );
});

interface Opened<R> {
  initial: { rows: SequenceView<R>; total: number };
  stream: AsyncIterable<SequenceView<R>>;
}

/** Reads a whole stream, the shown text of each row, and records its rate; answers the rows read. */
async function read<R>(
  kind: "members" | "table",
  open: () => Promise<Opened<R>>,
  shown: (row: R) => number,
): Promise<number> {
  const started = performance.now();
  const { initial, stream } = await open();
  let rows = 0;
  let characters = 0;
  const take = (batch: SequenceView<R>): void => {
    for (let i = 0; i < batch.length; i++) characters += shown(batch.get(i));
    rows += batch.length;
  };
  take(initial.rows);
  for await (const batch of stream) take(batch);
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total || rows < ARTICLES || characters === 0)
    throw new Error(`${kind}: ${rows} rows read of ${initial.total}`);
  figures.record(kind, rows, seconds);
  return rows;
}

describe(`an article list's candidates over ${ARTICLES.toLocaleString("en")} articles`, () => {
  // Alternated, so that both see the same warm peer.
  bench(
    "members stream and article table stream",
    async () => {
      await read(
        "members",
        () =>
          api.settings_anagrafiche.get_named_list_members_table(
            { order_by: 0 },
            { variant: "Articles" },
            NONE,
          ),
        (row) => row.label.value.length + row.detail.value.length,
      );
      await read(
        "table",
        () => api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE),
        (row) => row.code.value.length + row.description.value.length,
      );
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
