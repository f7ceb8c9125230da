import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { TavixRemoteError } from "@vantrel/tavix";
import * as XLSX from "@e965/xlsx";
import { api } from "../../src/tavix-api";
import type { GenericTable } from "../../src/tavix-api";
import { openPeerSession, peerIsBuilt, startPeer, type PeerSession, type RunningPeer } from "./peerHarness";

const ADMIN = { username: "admin", password: "vantrel-admin" };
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
});
