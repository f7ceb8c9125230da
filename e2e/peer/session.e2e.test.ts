import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import * as XLSX from "@e965/xlsx";
import { api } from "../../src/tavix-api";
import type { GenericTable } from "../../src/tavix-api";
import { authenticate, openPeerSession, peerIsBuilt, startPeer, type RunningPeer } from "./peerHarness";

const ADMIN = { username: "admin", password: "vantrel-admin" };
/** Half past an hour of a fixed day, so that no test meets the turn of the hour. */
const FIXED_NOW_MS = 481_000 * 3_600_000 + 1_800_000;

/** The chunks of an export stream joined into the file. */
async function fileOf(stream: AsyncIterable<Uint8Array>): Promise<Buffer> {
  const chunks: Uint8Array[] = [];
  for await (const chunk of stream) chunks.push(chunk.slice());
  return Buffer.concat(chunks);
}

describe.skipIf(!peerIsBuilt())("the peer over a real socket", () => {
  let peer: RunningPeer;

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer.stop();
  });
  beforeEach(async () => {
    await peer.control("reset");
  });

  it.each([
    ["a right login", ADMIN.username, ADMIN.password, 0, "OK"],
    ["a wrong password", ADMIN.username, "nope", 0, "ERR_CLIENT_WRONG_LOGIN"],
    ["an unknown user", "nessuno", ADMIN.password, 0, "ERR_CLIENT_WRONG_LOGIN"],
    ["a clock three hours behind", ADMIN.username, ADMIN.password, -3, "ERR_CLIENT_LAG:481000"],
  ])("answers %s with one text reply", async (_name, username, password, hoursOff, reply) => {
    await peer.control("clock", { now_ms: FIXED_NOW_MS });
    const result = await authenticate(peer.url, username, password, FIXED_NOW_MS + hoursOff * 3_600_000);
    expect(result.reply).toBe(reply);
    result.socket.close();
  });

  it("opens a session and reads the session information", async () => {
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const info = await api.general.get_session_info();
    expect(info.id).toBe(1);
    expect(info.username.decode()).toBe("admin");
    expect(info.permission_bits.length).toBe(100);
    expect(info.permission_bits.get(0).decode()).toBe("articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE");
    expect(Array.from(info.permissions)).toEqual([...Array(12).fill(255), 15]);
    expect(info.quantity_scale).toBe(3);
    const places = await api.general.get_ubicazioni();
    expect(places.length).toBe(6);
    session.socket.close();
  });

  it("reads a table stream under credits and cancels a subscription", async () => {
    // A small limit splits the rows into many items.
    await peer.control("message-limit", { bytes: 1024 });
    // The demo's 120 suppliers and as many more.
    const more = Array.from({ length: 120 }, (_, i) => ({
      id: 121 + i,
      business_name: `Fornitore ${121 + i} S.r.l.`,
      municipality_id: 1,
    }));
    await peer.control("rows", { table: "suppliers", rows: more });
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const { initial, stream } = await api.fornitori_main_page.get_fornitori({ order_by: 0 }, "");
    expect(initial.total).toBe(240);
    const names = [] as string[];
    for (let i = 0; i < initial.rows.length; i++) names.push(initial.rows.get(i).business_name.value);
    let items = 0;
    for await (const batch of stream) {
      items += 1;
      for (let i = 0; i < batch.length; i++) names.push(batch.get(i).business_name.value);
    }
    expect(items).toBeGreaterThan(16); // more items than one credit window
    expect(names).toHaveLength(240);
    expect(names[239]).toBe("Fornitore 240 S.r.l.");

    const events = await api.events.invalidations();
    const iterator = events.stream[Symbol.asyncIterator]();
    const next = iterator.next();
    await peer.control("event", { domains: ["fornitori"], actor_user_id: 1 });
    const first = await next;
    expect(first.done).toBe(false);
    if (first.done !== true) {
      expect(first.value.sequence).toBe(1n);
      expect(first.value.domains.get(0).decode()).toBe("fornitori");
    }
    await events.stream.cancel();
    await expect.poll(async () => (await peer.control("state")).subscribers).toBe(0);
    session.socket.close();
  });

  it("rejects a call with the Error frame's code and text", async () => {
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    await peer.control("fail", { path: "general::get_comuni", code: 6, message: "Accesso negato" });
    const failure = await api.general.get_comuni().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TavixRemoteError);
    expect((failure as TavixRemoteError).code).toBe(6);
    expect((failure as TavixRemoteError).message).toBe("Accesso negato");
    expect((await api.general.get_comuni()).length).toBeGreaterThan(0);
    session.socket.close();
  });

  it("fails pending calls when the socket drops, and a new session works", async () => {
    const first = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    await peer.control("delay", { path: "general::get_agenti", ms: 5000 });
    const pending = api.general.get_agenti().catch((error: unknown) => error);
    await peer.control("drop", { username: "admin" });
    expect(await pending).toBeInstanceOf(TavixTransportClosedError);
    await first.closed;
    const second = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    expect((await api.general.get_agenti()).length).toBe(2);
    second.socket.close();
    await expect.poll(async () => (await peer.control("state")).connections).toBe(0);
  });

  it("exports a list's rows through its _export stream", async () => {
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const { stream } = await api.fornitori_main_page.get_fornitori_export({ order_by: 0 }, "", {
      variant: "Xlsx",
    });
    const workbook = XLSX.read(await fileOf(stream), { type: "buffer" });
    const sheet = workbook.Sheets[workbook.SheetNames[0] ?? ""];
    if (sheet === undefined) throw new Error("the workbook has no sheet");
    const rows = XLSX.utils.sheet_to_json<unknown[]>(sheet, { header: 1 });
    expect(rows[0]).toEqual(["id", "business_name", "vat_number", "municipality", "telephone"]);
    expect(rows).toHaveLength(121);
    expect(rows[1]).toEqual([1, "Chimica Lombarda S.p.A.", "IT01400102947", "Chieti", "+39 034 9846311"]);
    session.socket.close();
  });

  it("exports a table as a PDF document", async () => {
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const table: GenericTable = {
      name: "Quantità",
      columns: [
        {
          name: "Giacenza",
          strings: [],
          numbers: [],
          booleans: [],
          quantities: [{ variant: "Some", value: 12500n }],
          kind: { variant: "Quantity" },
        },
      ],
    };
    const { stream } = await api.table_exports.export_table(table, { variant: "Pdf" });
    expect((await fileOf(stream)).subarray(0, 5).toString("latin1")).toBe("%PDF-");
    session.socket.close();
  });

  it("lets tests break the handshake and streams", async () => {
    await peer.control("hello-ack", { patch: { serviceName: "Altro" } });
    const refused = await openPeerSession(peer.url, ADMIN.username, ADMIN.password).catch(
      (error: unknown) => error,
    );
    expect(refused).toBeInstanceOf(TavixRemoteError);
    expect((refused as TavixRemoteError).code).toBe(5);

    await peer.control("message-limit", { bytes: 1024 });
    const limited = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    await peer.control("stream", { path: "fornitori_main_page::get_fornitori", fault: "bad-sequence" });
    const { stream } = await api.fornitori_main_page.get_fornitori({ order_by: 0 }, "");
    const failure = await (async () => {
      for await (const _batch of stream) {
        // read until the stream fails
      }
    })().catch((error: unknown) => error);
    expect(String(failure)).toContain("Tavix stream sequence mismatch: expected 1, received 2");
    limited.socket.close();
  });

  it("exports a table as a spreadsheet that SheetJS reads back", async () => {
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const table: GenericTable = {
      name: "Fornitori",
      columns: [
        {
          name: "Ragione sociale",
          strings: [{ variant: "Some", value: "Acme S.r.l." }, { variant: "None" }],
          numbers: [],
          booleans: [],
          quantities: [],
          kind: { variant: "String" },
        },
        {
          name: "Saldo",
          strings: [],
          numbers: [
            { variant: "Some", value: 12.5 },
            { variant: "Some", value: -3 },
          ],
          booleans: [],
          quantities: [],
          kind: { variant: "Money" },
        },
      ],
    };
    const { stream } = await api.table_exports.export_table(table, { variant: "Xlsx" });
    const file = await fileOf(stream);
    const workbook = XLSX.read(file, { type: "buffer" });
    const sheet = workbook.Sheets[workbook.SheetNames[0] ?? ""];
    if (sheet === undefined) throw new Error("the workbook has no sheet");
    const rows = XLSX.utils.sheet_to_json<unknown[]>(sheet, { header: 1 });
    expect(rows).toEqual([
      ["Ragione sociale", "Saldo"],
      ["Acme S.r.l.", 12.5],
      [undefined, -3],
    ]);
    session.socket.close();
  });
});
