import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { TavixRemoteError } from "@vantrel/tavix";
import * as XLSX from "@e965/xlsx";
import { api } from "../../src/tavix-api";
import type { GenericTable } from "../../src/tavix-api";
import { openPeerSession, peerIsBuilt, startPeer, type PeerSession, type RunningPeer } from "./peerHarness";
import { ADMIN } from "../session/support";
import { calls } from "../support/peer-records";

const ARTICLES = "articoli_main_page::get_articoli";
const NONE = { variant: "None" } as const;
const ROWS = 1_000_000;
const SEED = 42;

/** The generator's mixed number of row i at field position k. */
function mix(i: number, seed: number, k: number): number {
  return (((i % 1_000_003) * 7919 + (seed % 1_000_003) + k) % 1_000_003) >>> 0;
}

/**
 * The quantity of generated row i: the n-th split integer of the row record (1-based) at field
 * position k is ±(n × 10^11 + mix), negative on every seventh row.
 */
function generatedQuantity(i: number, n: number, k: number, seed: number): bigint {
  const magnitude = BigInt(n) * 100_000_000_000n + BigInt(mix(i, seed, k));
  return i % 7 === 6 ? -magnitude : magnitude;
}

function int64(value: { upper: number; lower: number }): bigint {
  return BigInt.asIntN(64, (BigInt(value.upper >>> 0) << 32n) | BigInt(value.lower >>> 0));
}

async function fileOf(stream: AsyncIterable<Uint8Array>): Promise<{ file: Buffer; chunks: number }> {
  const parts: Uint8Array[] = [];
  for await (const chunk of stream) parts.push(chunk.slice());
  return { file: Buffer.concat(parts), chunks: parts.length };
}

describe.skipIf(!peerIsBuilt())("table streams and exports of the peer", () => {
  let peer: RunningPeer;
  let session: PeerSession;

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer.stop();
  });
  beforeEach(async () => {
    session?.socket.close();
    await peer.control("reset");
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
  });

  it("reads a generated table of a million rows to its end under credits, with an exact total", async () => {
    await peer.control("generate-table", { path: ARTICLES, rows: ROWS, seed: SEED });
    const { initial, stream } = await api.articoli_main_page.get_articoli({ order_by: 0 }, NONE, NONE);
    expect(initial.total).toBe(ROWS);
    expect(initial.rows.length).toBe(100);
    let count = 0;
    let total = 0n;
    let identitiesInOrder = true;
    const take = (row: { id: number; quantity: { upper: number; lower: number } }): void => {
      if (row.id !== count + 1) identitiesInOrder = false;
      total += int64(row.quantity);
      count += 1;
    };
    for (let i = 0; i < initial.rows.length; i++) take(initial.rows.get(i));
    for await (const batch of stream) {
      for (let i = 0; i < batch.length; i++) take(batch.get(i));
    }
    expect(count).toBe(ROWS);
    expect(identitiesInOrder).toBe(true);
    // quantity is the first split integer of the row record, at position 0.
    let expected = 0n;
    for (let i = 0; i < ROWS; i++) expected += generatedQuantity(i, 1, 0, SEED);
    expect(expected > 2n ** 53n).toBe(true);
    expect(total).toBe(expected);
    const totals = await peer.control("table-totals", { path: ARTICLES });
    expect((totals.sums as Record<string, string>).quantity).toBe(expected.toString());
  });

  it.each([
    ["descending", 4, -1],
    ["ascending", 3, 1],
  ])("sorts a generated table by quantity, %s", async (_name, order, direction) => {
    await peer.control("generate-table", { path: ARTICLES, rows: 20_000, seed: 3 });
    const { initial, stream } = await api.articoli_main_page.get_articoli({ order_by: order }, NONE, NONE);
    const quantities: bigint[] = [];
    const ids = new Set<number>();
    for (let i = 0; i < initial.rows.length; i++) {
      quantities.push(int64(initial.rows.get(i).quantity));
      ids.add(initial.rows.get(i).id);
    }
    for await (const batch of stream) {
      for (let i = 0; i < batch.length; i++) {
        quantities.push(int64(batch.get(i).quantity));
        ids.add(batch.get(i).id);
      }
    }
    expect(quantities).toHaveLength(20_000);
    expect(ids.size).toBe(20_000);
    const sorted = [...quantities].sort((a, b) => (a < b ? -direction : a > b ? direction : 0));
    expect(quantities).toEqual(sorted);
    expect(quantities[0]).not.toBe(quantities[quantities.length - 1]);
  });

  it("refuses a sort code the table does not have", async () => {
    await peer.control("generate-table", { path: ARTICLES, rows: 10, seed: 1 });
    const failure = await api.articoli_main_page
      .get_articoli({ order_by: 40 }, NONE, NONE)
      .catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TavixRemoteError);
    expect(String((failure as Error).message)).toContain(`order code 40 is not a sort code of ${ARTICLES}`);
  });

  it("filters by a text argument without case and counts only the kept rows", async () => {
    const { initial, stream } = await api.fornitori_main_page.get_fornitori({ order_by: 5 }, "fORNITORE 01");
    const names: string[] = [];
    for (let i = 0; i < initial.rows.length; i++) names.push(initial.rows.get(i).business_name.value);
    for await (const batch of stream) {
      for (let i = 0; i < batch.length; i++) names.push(batch.get(i).business_name.value);
    }
    expect(initial.total).toBe(names.length);
    expect(names.length).toBeGreaterThan(0);
    for (const name of names) expect(name.toLowerCase()).toContain("fornitore 01");
    const vats: string[] = [];
    const again = await api.fornitori_main_page.get_fornitori({ order_by: 5 }, "fORNITORE 01");
    for (let i = 0; i < again.initial.rows.length; i++) vats.push(again.initial.rows.get(i).vat_number.value);
    for await (const batch of again.stream) {
      for (let i = 0; i < batch.length; i++) vats.push(batch.get(i).vat_number.value);
    }
    expect(vats).toEqual([...vats].sort()); // code 5: ascending by VAT number
  });

  it("sends an export stream's file in several chunks whose SHA-256 is the peer's record", async () => {
    await peer.control("generate-table", { path: ARTICLES, rows: 300, seed: 5 });
    const { stream } = await api.articoli_main_page.get_articoli_export(
      { order_by: 8 },
      NONE,
      { variant: "Some", value: "classification 00" },
      { variant: "Xlsx" },
    );
    const { file, chunks } = await fileOf(stream);
    expect(chunks).toBeGreaterThanOrEqual(3);
    const { exports } = (await peer.control("exports")) as { exports: Record<string, unknown>[] };
    expect(exports).toHaveLength(1);
    const record = exports[0] ?? {};
    expect(record.path).toBe("articoli_main_page::get_articoli_export");
    expect(record.format).toBe("Xlsx");
    expect(record.bytes).toBe(file.length);
    expect(record.chunks).toBe(chunks);
    expect(record.sha256).toBe(createHash("sha256").update(file).digest("hex"));
    expect((await calls(peer, "articoli_main_page::get_articoli_export")).at(-1)?.arguments).toEqual([
      { order_by: 8 },
      { variant: "None" },
      { variant: "Some", value: "classification 00" },
      { variant: "Xlsx" },
    ]);
    // The file holds the stream's rows: the same filter, descending by code.
    const workbook = XLSX.read(file, { type: "buffer" });
    const sheet = workbook.Sheets[workbook.SheetNames[0] ?? ""];
    if (sheet === undefined) throw new Error("the workbook has no sheet");
    const rows = XLSX.utils.sheet_to_json<Record<string, unknown>>(sheet);
    const totals = await peer.control("table-totals", {
      path: ARTICLES,
      arguments: [{ order_by: 8 }, NONE, { variant: "Some", value: "classification 00" }],
    });
    expect(rows).toHaveLength(totals.count as number);
    expect(rows.length).toBeGreaterThan(0);
    const codes = rows.map((row) => String(row.code));
    expect(codes).toEqual([...codes].sort().reverse());
    for (const row of rows) expect(String(row.classification).toLowerCase()).toContain("classification 00");
  });

  it("records the export of a client-built table", async () => {
    const table: GenericTable = {
      name: "Giacenze",
      columns: [
        {
          name: "Codice",
          strings: [{ variant: "Some", value: "A-1" }, { variant: "None" }],
          numbers: [],
          booleans: [],
          quantities: [],
          kind: { variant: "String" },
        },
      ],
    };
    const { stream } = await api.table_exports.export_table(table, { variant: "Pdf" });
    const { file, chunks } = await fileOf(stream);
    expect(file.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(chunks).toBeGreaterThanOrEqual(3);
    const { exports } = (await peer.control("exports")) as { exports: Record<string, unknown>[] };
    expect(exports.map((e) => [e.path, e.format, e.bytes, e.sha256])).toEqual([
      ["table_exports::export_table", "Pdf", file.length, createHash("sha256").update(file).digest("hex")],
    ]);
  });
});
