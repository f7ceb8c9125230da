// The machine section's reads against the demo data: the live state that every shown machine
// window polls every 5 s, the catalog, and the history of the machine with 20,000 rows paged from
// the newest to the oldest (pages of 50, each asking for what is older than the last row) and
// filtered. A Node client through the application's generated reader, every field read, against the
// test command's build of the peer. Run with
//   npx vitest bench --run -c vitest.e2e.config.ts --project side-by-side bench/machines
// It prints its figures; nothing passes or fails on them.
import { afterAll, bench, describe } from "vitest";
import { api } from "../../src/tavix-api";
import { toOption } from "../../src/tavix/wire";
import { openPeerSession, startPeer } from "../../e2e/peer/peerHarness";
import { ADMIN } from "../../e2e/session/support";

const BUSY_MACHINE = 1;
const HISTORY_ROWS = 20_000;
const PAGE_ROWS = 50;
const SAMPLES = 50;

const peer = await startPeer();
const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
const figures: string[] = [];

afterAll(async () => {
  session.socket.close();
  await peer.stop();
  console.log(["", "machines benchmark figures:", ...figures].join("\n"));
});

const median = (times: number[]): number =>
  [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)] ?? 0;

async function timed(name: string, read: () => Promise<number>): Promise<void> {
  const times: number[] = [];
  let items = 0;
  for (let i = 0; i < SAMPLES; i++) {
    const started = performance.now();
    items = await read();
    times.push(performance.now() - started);
  }
  figures.push(
    `${name}: ${items.toLocaleString("en")} items, median ${median(times).toFixed(2)} ms, ` +
      `max ${Math.max(...times).toFixed(2)} ms (${SAMPLES} reads)`,
  );
}

/** Reads one history page, every field of every row; answers its rows and the cursor of the next. */
async function page(cursor: bigint | null, filter: string): Promise<{ rows: number; next: bigint | null }> {
  const reply = await api.machine_configuration.get_history(BUSY_MACHINE, toOption(cursor), filter);
  let check = 0;
  let last: bigint | null = null;
  for (let i = 0; i < reply.rows.length; i++) {
    const row = reply.rows.get(i);
    check += Number(row.id) + row.name.decode().length + row.value.decode().length + row.elapsed_seconds;
    check += row.recorded_at.low + (row.fault ? 1 : 0);
    last = row.id;
  }
  if (Number.isNaN(check)) throw new Error("a history row did not read");
  return { rows: reply.rows.length, next: reply.has_more ? last : null };
}

describe("the machine section's reads", () => {
  bench(
    "live state, catalog, and the busy machine's history paged through and filtered",
    async () => {
      await timed("live state of every machine", async () => {
        const status = await api.connessione_macchinari.get_real_time_status();
        let check = 0;
        for (let i = 0; i < status.variables.length; i++) {
          const value = status.variables.get(i);
          check += value["0"] + value["1"].decode().length + value["2"].decode().length + value["3"].low;
        }
        if (Number.isNaN(check)) throw new Error("a live value did not read");
        return status.plants.length + status.machines.length + status.variables.length;
      });
      await timed("catalog", async () => {
        const catalog = await api.machine_configuration.get_catalog();
        return catalog.plants.length + catalog.machines.length + catalog.presets.length;
      });
      await timed("newest history page", async () => (await page(null, "")).rows);
      await timed("newest history page filtered by 'forno'", async () => (await page(null, "forno")).rows);

      // Every page from the newest to the oldest, as a user pressing "Precedenti" throughout.
      const started = performance.now();
      let pages = 0;
      let rows = 0;
      let cursor: bigint | null = null;
      do {
        const next = await page(cursor, "");
        pages += 1;
        rows += next.rows;
        cursor = next.next;
      } while (cursor !== null);
      const ms = performance.now() - started;
      if (rows < HISTORY_ROWS) throw new Error(`paged ${rows} rows, not ${HISTORY_ROWS}`);
      figures.push(
        `whole history paged: ${rows.toLocaleString("en")} rows in ${pages} pages of ${PAGE_ROWS}, ` +
          `${ms.toFixed(0)} ms, ${(ms / pages).toFixed(2)} ms a page`,
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
