import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { TavixRemoteError } from "@vantrel/tavix";
import { api } from "../../src/tavix-api";
import type { ArticleAdjustment } from "../../src/tavix-api/types";
import {
  openPeerSession,
  peerIsBuilt,
  startPeer,
  type PeerSession,
  type RunningPeer,
} from "../peer/peerHarness";
import { packedToday } from "./support";

const UNIT = 1000n;
const count = (article_id: number, ...quantities: [number, bigint][]): ArticleAdjustment => ({
  article_id,
  quantities: quantities.map(([location_id, quantity]) => ({ location_id, quantity: quantity * UNIT })),
});
const adjust = (adjustments: ArticleAdjustment[], date = packedToday()): Promise<void> =>
  api.articoli_rettifica.rettifica_massiva_articoli(adjustments, date);

/** An article's stock over all locations, as the "Giacenze" list shows it. */
async function stockOf(articleId: number): Promise<bigint> {
  const opened = await api.articoli_main_page.get_giacenze(
    { order_by: 0 },
    { variant: "Some", value: articleId },
    { variant: "None" },
  );
  const rows = Array.from(opened.initial.rows);
  for await (const batch of opened.stream) rows.push(...batch);
  const [row] = rows;
  if (row === undefined) throw new Error(`no stock row for article ${articleId}`);
  return (BigInt(row.quantity.upper) << 32n) | BigInt(row.quantity.lower);
}

async function refusal(call: () => Promise<unknown>): Promise<string> {
  const failure = await call().then(
    () => new Error("the call succeeded"),
    (error: unknown) => error,
  );
  expect(failure).toBeInstanceOf(TavixRemoteError);
  return (failure as TavixRemoteError).message;
}

// The stock count's endpoint over a real socket: what it records, and what it refuses without writing.
describe.skipIf(!peerIsBuilt())("the peer's stock count", () => {
  let peer: RunningPeer;
  let session: PeerSession;

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer.stop();
  });
  beforeEach(async () => {
    await peer.control("reset");
    session = await openPeerSession(peer.url, "magazzino", "magazzino-demo");
  });
  afterEach(() => {
    session.socket.close();
  });

  it("sets each article to its count, a location left out counting 0", async () => {
    expect(await stockOf(1)).toBeGreaterThan(0n);
    await adjust([count(1, [5, 7n]), count(2), count(3, [1, 2n], [6, 3n])]);
    expect([await stockOf(1), await stockOf(2), await stockOf(3)]).toEqual([7n * UNIT, 0n, 5n * UNIT]);
    // Counting the same again changes nothing more.
    await adjust([count(3, [1, 2n], [6, 3n])]);
    expect(await stockOf(3)).toBe(5n * UNIT);
  });

  it.each<[string, () => ArticleAdjustment[], string, number?]>([
    ["an empty count", () => [], "La rettifica non contiene articoli"],
    ["an unknown article", () => [count(1, [1, 1n]), count(999_999)], "Articolo 999999 non trovato"],
    [
      "an article twice",
      () => [count(1), count(2), count(1, [1, 1n])],
      "L'articolo VIT00001 compare due volte",
    ],
    ["an unknown location", () => [count(1, [1, 1n]), count(2, [99, 1n])], "Ubicazione 99 non trovata"],
    [
      "a location twice in one article",
      () => [count(1, [5, 1n], [5, 2n])],
      "L'ubicazione Quarantena compare due volte per VIT00001",
    ],
    [
      "a negative count",
      () => [count(2), count(1, [5, -1n])],
      "Quantità negativa per VIT00001 in Quarantena",
    ],
    [
      "a date after today",
      () => [count(1)],
      "La data della rettifica non può essere successiva a oggi",
      packedToday() + (1 << 9),
    ],
    [
      "a date that does not exist",
      () => [count(1)],
      "La data della rettifica non è valida",
      (2026 << 9) | (2 << 5) | 30,
    ],
  ])("refuses %s and changes nothing", async (_, adjustments, message, date) => {
    const before = [await stockOf(1), await stockOf(2)];
    expect(await refusal(() => adjust(adjustments(), date))).toBe(message);
    expect([await stockOf(1), await stockOf(2)]).toEqual(before);
  });

  it("refuses a user who may not adjust stock", async () => {
    session.socket.close();
    session = await openPeerSession(peer.url, "ospite", "ospite-demo");
    expect(await refusal(() => adjust([count(1)]))).toContain("Operazione non consentita");
  });
});
