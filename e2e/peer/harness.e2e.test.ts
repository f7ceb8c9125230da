import { createHash } from "node:crypto";
import { once } from "node:events";
import type { AddressInfo } from "node:net";
import { WebSocketServer, type WebSocket } from "ws";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { api, type GenericTable } from "../../src/tavix-api";
import { DEMO_PASSWORDS } from "../support/app-actions";
import { calls, exports } from "../support/peer-records";
import {
  nodeWebSocket,
  openPeerSession,
  openSocket,
  peerIsBuilt,
  startPeer,
  type RunningPeer,
} from "./peerHarness";

const DEMO_DATA = "server/data/demo";

async function fileOf(stream: AsyncIterable<Uint8Array>): Promise<Buffer> {
  const chunks: Uint8Array[] = [];
  for await (const chunk of stream) chunks.push(chunk.slice());
  return Buffer.concat(chunks);
}

describe("the Node socket under a session's transport", () => {
  it("sends every frame in order as a message of its own, however many one turn sends, and hands messages over", async () => {
    const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
    await once(server, "listening");
    const accepted = new Promise<WebSocket>((resolve) => server.once("connection", resolve));
    const { socket, connection } = openSocket(`ws://127.0.0.1:${(server.address() as AddressInfo).port}`);
    try {
      await once(socket, "open");
      const other = await accepted;
      const frames: number[][] = [];
      other.on("message", (data: Buffer, isBinary: boolean) => {
        if (isBinary) frames.push([...data]);
      });
      const tcp = connection();
      if (tcp === undefined) throw new Error("no connection under the socket");
      const adapted = nodeWebSocket(socket, tcp);
      adapted.binaryType = "arraybuffer";
      expect(adapted.binaryType).toBe("arraybuffer");
      const messages: unknown[] = [];
      adapted.addEventListener("message", (event) => messages.push(event.data));

      const frame = (i: number): Uint8Array => Uint8Array.of(i, i + 1, i + 2);
      // More in one turn than one write takes, then a few in a later turn: none is held back.
      for (let i = 0; i < 20; i++) adapted.send(frame(i));
      await new Promise((resolve) => setImmediate(resolve));
      for (let i = 20; i < 23; i++) adapted.send(frame(i));
      await expect.poll(() => frames.length).toBe(23);
      expect(frames).toEqual(Array.from({ length: 23 }, (_, i) => [...frame(i)]));
      // A frame sent alone goes out in its turn too.
      adapted.send(frame(30));
      await expect.poll(() => frames.length).toBe(24);
      expect(frames[23]).toEqual([...frame(30)]);

      other.send(Buffer.from([9, 8, 7]));
      other.send("a text");
      await expect.poll(() => messages.length).toBe(2);
      expect(messages[0]).toBeInstanceOf(ArrayBuffer);
      expect([...new Uint8Array(messages[0] as ArrayBuffer)]).toEqual([9, 8, 7]);
      expect(messages[1]).toBe("a text");
    } finally {
      socket.close();
      await new Promise((resolve) => server.close(resolve));
    }
  });
});

describe.skipIf(!peerIsBuilt())("peers of the harness and what they record", () => {
  const started: RunningPeer[] = [];
  let data: string;

  beforeAll(async () => {
    // The demo data where the user "ospite" has another password.
    data = await mkdtemp(join(tmpdir(), "vantrel-peer-data-"));
    await cp(DEMO_DATA, data, { recursive: true });
    const file = join(data, "users.json");
    const set = JSON.parse(await readFile(file, "utf8")) as {
      tables: { users: { username: string; password_sha256: string }[] };
    };
    const guest = set.tables.users.find((user) => user.username === "ospite");
    if (guest === undefined) throw new Error("the demo data has no user ospite");
    guest.password_sha256 = createHash("sha256").update("another-password").digest("hex");
    await writeFile(file, JSON.stringify(set));
  });
  afterEach(async () => {
    await Promise.all(started.splice(0).map((peer) => peer.stop()));
  });
  afterAll(async () => {
    await rm(data, { recursive: true, force: true });
  });

  const start = async (...options: Parameters<typeof startPeer>): Promise<RunningPeer> => {
    const peer = await startPeer(...options);
    started.push(peer);
    return peer;
  };

  it("starts a peer on another data folder, beside the usual one", async () => {
    // A data folder of its own has no kept seed: the peer seeds it at start, which takes a while under load.
    const [usual, other] = await Promise.all([start(), start({ data, startTimeoutMs: 180_000 })]);
    expect(usual.port).not.toBe(other.port);
    const guest = (url: string) =>
      openPeerSession(url, "ospite", DEMO_PASSWORDS.ospite).then(
        (session) => (session.socket.close(), "OK"),
        (error: unknown) => String(error),
      );
    expect(await guest(usual.url)).toBe("OK");
    expect(await guest(other.url)).toBe("Error: login refused: ERR_CLIENT_WRONG_LOGIN");
  }, 240_000);

  it("passes more options to the peer, which refuses one it does not know", async () => {
    const peer = await start({ args: ["--tables", "server/generated"] });
    expect((await peer.control("state"))["connections"]).toBe(0);
    await expect(startPeer({ args: ["--no-such-option"] })).rejects.toThrow("peer exited with 2");
  });

  it("records the calls and exports of a session, never its passwords", async () => {
    const peer = await start();
    const session = await openPeerSession(peer.url, "admin", DEMO_PASSWORDS.admin);
    const table: GenericTable = {
      name: "Clienti",
      columns: [
        {
          name: "Ragione sociale",
          strings: [{ variant: "Some", value: "Acme S.r.l." }],
          numbers: [],
          booleans: [],
          quantities: [],
          kind: { variant: "String" },
        },
      ],
    };
    const { stream } = await api.table_exports.export_table(table, { variant: "Pdf" });
    const file = await fileOf(stream);
    await api.settings_user.change_password(DEMO_PASSWORDS.admin, "nuova-segreta");
    session.socket.close();

    const [sent] = await exports(peer);
    expect(sent).toMatchObject({ path: "table_exports::export_table", format: "Pdf", user: "admin" });
    expect(sent?.bytes).toBe(file.length);
    const [exported] = await calls(peer, "table_exports::export_table");
    expect(exported?.arguments).toEqual([expect.objectContaining({ name: "Clienti" }), { variant: "Pdf" }]);
    const [changed] = await calls(peer, "settings_user::change_password");
    expect(changed).toMatchObject({ arguments: ["***", "***"], user: "admin" });
    const all = await calls(peer);
    expect(all.map((call) => call.path)).toEqual([
      "table_exports::export_table",
      "settings_user::change_password",
    ]);
    for (const secret of [DEMO_PASSWORDS.admin, "nuova-segreta"]) {
      expect(JSON.stringify(all)).not.toContain(secret);
    }
    await expect(calls(peer, "no::such")).rejects.toThrow("unknown endpoint path");
  });
});
