import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { packDate } from "@vantrel/plinthkit";
import { api } from "../../src/tavix-api";
import {
  openPeerSession,
  peerIsBuilt,
  startPeer,
  type PeerSession,
  type RunningPeer,
} from "../peer/peerHarness";
import { ADMIN } from "../session/support";

const NONE = { variant: "None" } as const;
const some = <T>(value: T) => ({ variant: "Some", value }) as const;
const OPEN = { from: NONE, to: NONE };

function int64(value: { upper: number; lower: number }): bigint {
  return BigInt.asIntN(64, (BigInt(value.upper >>> 0) << 32n) | BigInt(value.lower >>> 0));
}

async function allRows<R>(opened: {
  initial: { rows: { length: number; get(i: number): R } };
  stream: AsyncIterable<{ length: number; get(i: number): R }>;
}): Promise<R[]> {
  const rows: R[] = [];
  for (let i = 0; i < opened.initial.rows.length; i++) rows.push(opened.initial.rows.get(i));
  for await (const batch of opened.stream) for (let i = 0; i < batch.length; i++) rows.push(batch.get(i));
  return rows;
}

async function failure(promise: Promise<unknown>): Promise<string> {
  return promise.then(
    () => "",
    (e: unknown) => String((e as Error).message),
  );
}

// The peer's answers behind the movements, details, where-used and inventory screens.
describe.skipIf(!peerIsBuilt())("stock movements on the peer", () => {
  let peer: RunningPeer;
  let session: PeerSession;
  let water = 0;

  beforeAll(async () => {
    peer = await startPeer();
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    const search = await api.articoli_select.get_articoli_search();
    for (let i = 0; i < search.length; i++) {
      if (String(search.get(i)[2]) === "Acqua depurata") water = search.get(i)[0];
    }
  });
  afterAll(async () => {
    session?.socket.close();
    await peer?.stop();
  });

  it("lists the busy article's movements newest first, its last balance its stock", async () => {
    expect(water).toBeGreaterThan(0);
    const opened = await api.articoli_main_page.article_movements_table(
      { order_by: 0 },
      water,
      NONE,
      NONE,
      OPEN,
    );
    expect(opened.initial.total).toBeGreaterThanOrEqual(40_000);
    const first = opened.initial.rows.get(0);
    const second = opened.initial.rows.get(1);
    expect(first.movement_date).toBeGreaterThanOrEqual(second.movement_date);
    const list = await api.articoli_main_page.get_articoli({ order_by: 0 }, some(water), NONE);
    expect(int64(first.global_quantity_after)).toBe(int64(list.initial.rows.get(0).quantity));
    for await (const _ of opened.stream) break;
  });

  it.each([
    [7, "Spostamento in entrata"],
    [5, "Scarico di produzione"],
    [3, "Rettifica automatica"],
  ])("keeps only the movements of type %i", async (code, label) => {
    const rows = await allRows(
      await api.articoli_main_page.article_movements_table({ order_by: 0 }, water, some(code), NONE, OPEN),
    );
    expect(rows.length).toBeGreaterThan(1000);
    expect(new Set(rows.map((r) => String(r.movement_type.value)))).toEqual(new Set([label]));
  });

  it("keeps the movements without a location for Some(0), and the dates inclusive", async () => {
    const rows = await allRows(
      await api.articoli_main_page.article_movements_table({ order_by: 1 }, water, NONE, some(0), {
        from: some(packDate(2025, 3, 1)),
        to: some(packDate(2025, 3, 31)),
      }),
    );
    expect(rows.length).toBeGreaterThan(10);
    expect(new Set(rows.map((r) => String(r.location.value)))).toEqual(new Set([""]));
    const dates = rows.map((r) => r.movement_date);
    expect(Math.min(...dates)).toBe(packDate(2025, 3, 1));
    expect(Math.max(...dates)).toBe(packDate(2025, 3, 31));
    expect(dates).toEqual([...dates].sort((a, b) => a - b));
  });

  it("refuses a type outside 1 to 8 and an unknown article", async () => {
    expect(
      await failure(
        api.articoli_main_page.article_movements_table({ order_by: 0 }, water, some(9), NONE, OPEN),
      ),
    ).toContain("Tipo movimento 9 non valido");
    expect(
      await failure(
        api.articoli_main_page.article_movements_table({ order_by: 0 }, 999_999, NONE, NONE, OPEN),
      ),
    ).toContain("Articolo 999999 non trovato");
    expect(await failure(api.statistiche_inventario.get({ order_by: 0 }, 0, NONE, NONE))).toContain(
      "Data non valida",
    );
  });

  it("gives a manual adjustment's count and an automatic adjustment's cause", async () => {
    const adjustments = await allRows(
      await api.articoli_main_page.article_movements_table({ order_by: 0 }, water, some(2), some(1), OPEN),
    );
    const row = adjustments[0];
    if (!row) throw new Error("no manual adjustment at location 1");
    expect(row.operation_id_high).toBe(1);
    const key = {
      id: (BigInt(row.operation_id_high) << 32n) + BigInt(row.operation_id_low),
      kind: { variant: "ManualAdjustment" },
    } as const;
    const details = await api.articoli_main_page.get_inventory_operation_details(key);
    expect(String(details.notes)).toBe("magazzino");
    expect(details.stocktake_locations.length).toBe(1);
    expect(details.operation.movements.get(0).article_id).toBe(water);
    expect(details.articles.get(0).id).toBe(water);

    const automatic = (
      await api.articoli_main_page.article_movements_table({ order_by: 0 }, water, some(3), NONE, OPEN)
    ).initial.rows.get(0);
    const auto = await api.articoli_main_page.get_inventory_operation_details({
      id: BigInt(automatic.operation_id_low),
      kind: { variant: "AutomaticAdjustment" },
    });
    const cause = auto.operation.movements.get(0).cause;
    expect(cause.variant).toBe("Some");
    expect(auto.references.length).toBe(1);
    expect(
      await failure(
        api.articoli_main_page.get_inventory_operation_details({
          id: 123456789n,
          kind: { variant: "ManualAdjustment" },
        }),
      ),
    ).toContain("Operazione non trovata: Rettifica manuale #123456789");
  });

  it("values the stock at a date: an earlier date gives that day's stock", async () => {
    const at = (date: number) =>
      api.statistiche_inventario.get({ order_by: 0 }, date, some(water), NONE).then((o) => allRows(o));
    const now = await at(packDate(2026, 12, 31));
    const before = await at(packDate(2025, 6, 1));
    expect(now).toHaveLength(1);
    const today = now[0];
    if (!today) throw new Error("no stock today");
    const list = await api.articoli_main_page.get_articoli({ order_by: 0 }, some(water), NONE);
    expect(int64(today.quantity)).toBe(int64(list.initial.rows.get(0).quantity));
    // That day's stock is what the movements up to its end add up to.
    const earlier = await allRows(
      await api.articoli_main_page.article_movements_table({ order_by: 0 }, water, NONE, NONE, {
        from: NONE,
        to: some(packDate(2025, 6, 1)),
      }),
    );
    const sum = earlier.reduce((total, row) => total + int64(row.quantity), 0n);
    expect(sum).not.toBe(int64(today.quantity));
    expect(int64(before[0]?.quantity ?? { upper: 0, lower: 0 })).toBe(sum);
    expect(today.raw_material_total_cost).toBeCloseTo(
      today.raw_material_unit_cost * (Number(int64(today.quantity)) / 1000),
      4,
    );
  });
});
