// An article list's candidates (the members stream of a new list) over the 100,000-article variant, against
// the plain article table stream on the same peer, alternated in one run: rows per second into a Node
// client through the generated readers (the goal: the members stream at no less than half the table's
// rate). The peer is the optimised build, started with `--articles 100000`. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/settings
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";
import { buildOptimisedPeer } from "../peer/optimisedPeer";

const ARTICLES = 100_000;
const ROUNDS = 3;
const NONE = { variant: "None" } as const;

const peer = await startPeer({
  executable: buildOptimisedPeer(),
  args: ["--articles", String(ARTICLES)],
  startTimeoutMs: 300_000,
});
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
const rates: Record<"members" | "table", number[]> = { members: [], table: [] };
const figures: string[] = [];

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  const best = (list: number[]): number => Math.max(...list);
  figures.push(
    `members / table: ${(best(rates.members) / best(rates.table)).toFixed(3)} (best of ${ROUNDS} each; goal >= 0.5)`,
  );
  console.log(["", "settings benchmark figures:", ...figures].join("\n"));
});

interface Opened<R> {
  initial: { rows: ArrayLike<R>; total: number };
  stream: AsyncIterable<ArrayLike<R>>;
}

/** Reads a whole stream, one field of each row as a list shows it, and records its rate. */
async function read<R>(
  kind: "members" | "table",
  open: () => Promise<Opened<R>>,
  touch: (row: R) => number,
): Promise<void> {
  const started = performance.now();
  const { initial, stream } = await open();
  let rows = initial.rows.length;
  let check = 0;
  for (let i = 0; i < initial.rows.length; i++) check += touch(initial.rows[i] as R);
  for await (const batch of stream) {
    for (let i = 0; i < batch.length; i++) check += touch(batch[i] as R);
    rows += batch.length;
  }
  const seconds = (performance.now() - started) / 1000;
  if (rows !== initial.total) throw new Error(`${kind}: ${rows} rows read of ${initial.total}`);
  rates[kind].push(rows / seconds);
  figures.push(
    `${kind.padEnd(7)}: ${rows} rows in ${(seconds * 1000).toFixed(0)} ms, ` +
      `${Math.round(rows / seconds).toLocaleString("en")} rows/s (check ${check % 10})`,
  );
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
          ) as unknown as Promise<Opened<{ label: { value: string } }>>,
        (row) => row.label.value.length,
      );
      await read(
        "table",
        () =>
          api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE) as unknown as Promise<
            Opened<{ description: { value: string } }>
          >,
        (row) => row.description.value.length,
      );
    },
    { iterations: ROUNDS, warmupIterations: 0, time: 0 },
  );
});
