import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api } from "../../src/tavix-api";
import { ADMIN } from "../session/support";
import { openPeerSession, PEER_EXECUTABLE, peerIsBuilt, startPeer, type PeerSession } from "./peerHarness";

const MAGAZZINO = Object.freeze({ username: "magazzino", password: "magazzino-demo" });
const LOCATIONS = { variant: "Locations" } as const;
const BURST = 500;
/** Saves in flight at once during the burst. */
const WINDOW = 16;

/** Points the generated api at one session's client: its next call goes out on that socket. */
function on(session: PeerSession): typeof api {
  for (const namespace of Object.values(api)) namespace.__tavixBind(session.client);
  return api;
}

async function locations(session: PeerSession): Promise<[number, string][]> {
  return Array.from(await on(session).general.get_ubicazioni(), (row) => [row["0"], row["1"].decode()]);
}

describe.skipIf(!peerIsBuilt())("the peer's database file", () => {
  let dir: string;

  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), "vantrel-peer-store-"));
  });
  afterAll(() => {
    rmSync(dir, { recursive: true, force: true });
  });

  it("keeps a saved registry entry across a restart, and --reset-db brings back the demo", async () => {
    const file = join(dir, "restart.sqlite");
    let peer = await startPeer({ args: ["--db", file] });
    let session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    await on(session).settings_anagrafiche.save_simple_registry(
      LOCATIONS,
      { variant: "None" },
      "Deposito esterno",
    );
    session.socket.close();
    await peer.stop();

    peer = await startPeer({ args: ["--db", file] });
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    expect((await locations(session)).at(-1)).toEqual([7, "Deposito esterno"]);
    session.socket.close();
    await peer.stop();

    peer = await startPeer({ args: ["--db", file, "--reset-db"] });
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    expect(await locations(session)).toEqual([
      [1, "Magazzino centrale"],
      [2, "Reparto produzione"],
      [3, "Spedizioni"],
      [4, "Materie prime"],
      [5, "Quarantena"],
      [6, "Reparto confezionamento"],
    ]);
    session.socket.close();
    await peer.stop();
  });

  it("loses no acknowledged save and half-writes none when killed during a burst", async () => {
    const file = join(dir, "burst.sqlite");
    let peer = await startPeer({ args: ["--db", file] });
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const killAt = 50 + Math.floor(Math.random() * (BURST - 100));
    const acknowledged = new Set<string>();
    const sent = Array.from({ length: BURST }, (_, i) => `Raffica ${String(i)}`);
    // A window of saves stays on the wire: each answer sends the next, so the peer dies mid-burst.
    let next = 0;
    const send = async (): Promise<void> => {
      while (next < sent.length) {
        const value = sent[next++] as string;
        try {
          await on(session).settings_anagrafiche.save_simple_registry(LOCATIONS, { variant: "None" }, value);
        } catch {
          return;
        }
        acknowledged.add(value);
        if (acknowledged.size === killAt) void peer.stop("SIGKILL");
      }
    };
    await Promise.all(Array.from({ length: WINDOW }, send));
    await peer.stop("SIGKILL");
    expect(acknowledged.size, `killed after ${String(killAt)} answers`).toBeGreaterThanOrEqual(killAt);
    expect(acknowledged.size).toBeLessThan(BURST);

    peer = await startPeer({ args: ["--db", file] });
    const after = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    // After the demo's six.
    const stored = (await locations(after)).slice(6).map(([, value]) => value);
    // Whole saves only, each once, in the order sent, and none that was acknowledged is missing.
    expect(stored).toEqual(sent.slice(0, stored.length));
    expect(stored.length).toBeGreaterThanOrEqual(acknowledged.size);
    after.socket.close();
    await peer.stop();
  });

  it("refuses a damaged file with its path and SQLite's message, and leaves it as it was", () => {
    const file = join(dir, "damaged.sqlite");
    const bytes = Buffer.concat([Buffer.from("SQLite format 3\0"), Buffer.alloc(4080, 0x5a)]);
    writeFileSync(file, bytes);
    const run = spawnSync(PEER_EXECUTABLE, ["--port", "0", "--quiet", "--db", file], { encoding: "utf8" });
    expect(run.status).toBe(1);
    expect(run.stderr).toContain(file);
    expect(run.stderr).toMatch(/malformed|not a database/);
    expect(run.stderr).toContain("--reset-db");
    expect(readFileSync(file).equals(bytes)).toBe(true);
  });

  it("answers two clients saving one record at once: the later save wins and both hear of both", async () => {
    const peer = await startPeer();
    // Saving a registry entry needs the registries' flag, which the demo's magazzino lacks.
    await peer.control("rows", {
      table: "user_permissions",
      rows: [{ user_id: 2, permission: "impostazioni.ANAGRAFICHE" }],
    });
    const admin = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const magazzino = await openPeerSession(peer.url, MAGAZZINO.username, MAGAZZINO.password);
    const adminEvents = await on(admin).events.invalidations();
    const magazzinoEvents = await on(magazzino).events.invalidations();
    const values = new Map<number, string>();
    const saves = [
      [admin, "Reparto produzione A"],
      [magazzino, "Reparto produzione B"],
    ] as const;
    await Promise.all(
      saves.map(([session, value]) =>
        on(session).settings_anagrafiche.save_simple_registry(
          LOCATIONS,
          { variant: "Some", value: 2 },
          value,
        ),
      ),
    );
    const heard = async (events: typeof adminEvents): Promise<[bigint, number][]> => {
      const out: [bigint, number][] = [];
      for await (const event of events.stream) {
        out.push([event.sequence, event.actor_user_id]);
        if (out.length === 2) break;
      }
      return out;
    };
    const [byAdmin, byMagazzino] = await Promise.all([heard(adminEvents), heard(magazzinoEvents)]);
    expect(byMagazzino).toEqual(byAdmin);
    values.set(1, saves[0][1]);
    values.set(2, saves[1][1]);
    // The event with the higher sequence names the save that came last; its text is the one kept.
    const last = byAdmin.reduce((a, b) => (b[0] > a[0] ? b : a));
    expect(new Set(byAdmin.map(([, actor]) => actor))).toEqual(new Set([1, 2]));
    expect((await locations(admin))[1]).toEqual([2, values.get(last[1])]);
    admin.socket.close();
    magazzino.socket.close();
    await peer.stop();
  });
});
