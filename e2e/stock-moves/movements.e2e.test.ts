import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { packDate } from "@vantrel/plinthkit";
import { shoot } from "../support/app-actions";
import type { AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { expectLastCall, lastArguments, loadedTable, NONE, some } from "../articles/support";
import { alertWith } from "../support/screen-suite";
import { choose, columnTexts, MOVEMENTS, openWaterMovements } from "./support";

const OPEN = { from: NONE, to: NONE };

// The movements of the demo's busy article as a new user goes through them.
describe.skipIf(!peerIsBuilt())("the stock movements window", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let movements: Locator;
  let water = 0;
  let stock = "";

  beforeAll(async () => {
    ({ peer, app, page, movements, stock } = await openWaterMovements("admin"));
    const opened = (await calls(peer, MOVEMENTS)).at(-1);
    water = opened?.arguments[1] as number;
  });
  // The dates of the rows drawn so far (rows still loading have none).
  const shownDates = async (): Promise<string[]> =>
    (await columnTexts(await loadedTable(movements), "Data")).map((d) => d.trim()).filter((d) => d !== "");

  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("opens on every movement, newest first, the newest balance the article's stock", async () => {
    expect(water).toBeGreaterThan(0);
    await expectLastCall(peer, MOVEMENTS, [{ order_by: 0 }, water, NONE, NONE, OPEN]);
    const table = await loadedTable(movements);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(5);
    const balances = await columnTexts(table, "Saldo articolo");
    expect(balances[0]?.trim()).toBe(stock);
    await page.waitForTimeout(300);
    await shoot(page, "movimenti-di-magazzino");
  });

  it("goes down to the oldest movement and back up to the newest", async () => {
    const table = await loadedTable(movements);
    const newest = (await shownDates())[0];
    const rows = Number(await table.getAttribute("aria-rowcount"));
    expect(rows).toBeGreaterThan(200_000);
    // The list scrolls in the window's own scroll area, outside the table.
    const scroll = (to: "top" | "bottom"): Promise<void> =>
      table.evaluate((element, end) => {
        for (let node = element.parentElement; node !== null; node = node.parentElement) {
          if (node.scrollHeight > node.clientHeight + 1)
            node.scrollTop = end === "top" ? 0 : node.scrollHeight;
        }
      }, to);
    const lastIndex = (): Promise<number> =>
      table
        .locator("tbody tr[aria-rowindex]")
        .evaluateAll((shown) =>
          Math.max(0, ...shown.map((row) => Number(row.getAttribute("aria-rowindex")))),
        );
    await expect
      .poll(
        async () => {
          await scroll("bottom");
          return (await lastIndex()) >= rows - 1 && (await shownDates()).includes("01/12/2024");
        },
        { timeout: 30_000 },
      )
      .toBe(true);
    await expect
      .poll(
        async () => {
          await scroll("top");
          return (await shownDates())[0];
        },
        { timeout: 30_000 },
      )
      .toBe(newest);
  });

  it("sends each filter as the peer takes it", async () => {
    await choose(page, movements, "Tipo movimento", "Rettifica manuale");
    await expectLastCall(peer, MOVEMENTS, [{ order_by: 0 }, water, some(2), NONE, OPEN]);
    await choose(page, movements, "Ubicazione", "-");
    await expectLastCall(peer, MOVEMENTS, [{ order_by: 0 }, water, some(2), some(0), OPEN]);
    const table = await loadedTable(movements);
    expect(new Set(await columnTexts(table, "Tipo movimento"))).toEqual(new Set(["Rettifica manuale"]));
    await choose(page, movements, "Ubicazione", "Magazzino centrale");
    await expectLastCall(peer, MOVEMENTS, [{ order_by: 0 }, water, some(2), some(1), OPEN]);
    // Back to lists it has shown, which the cache may still hold: every type again.
    await choose(page, movements, "Ubicazione", "Tutte");
    await choose(page, movements, "Tipo movimento", "Tutti");
    await expect
      .poll(async () => new Set(await columnTexts(await loadedTable(movements), "Tipo movimento")).size, {
        timeout: 15_000,
      })
      .toBeGreaterThan(1);
  });

  it("sends the dates typed, and the same dates again start nothing", async () => {
    const input = movements.getByLabel("Data movimento");
    const type = async (digits: string): Promise<void> => {
      await input.click();
      await page.keyboard.press("Control+A");
      await page.keyboard.type(digits);
      await page.keyboard.press("Enter");
    };
    await type("0103202531032025");
    const range = { from: some(packDate(2025, 3, 1)), to: some(packDate(2025, 3, 31)) };
    await expectLastCall(peer, MOVEMENTS, [{ order_by: 0 }, water, NONE, NONE, range]);
    const before = (await calls(peer, MOVEMENTS)).length;
    await type("0103202531032025");
    await page.waitForTimeout(500);
    expect((await calls(peer, MOVEMENTS)).length).toBe(before);
    await expect
      .poll(async () => new Set((await shownDates()).map((d) => d.slice(2))), { timeout: 15_000 })
      .toEqual(new Set(["/03/2025"]));
  });

  it("sorts by date ascending with code 1", async () => {
    await movements.getByRole("columnheader", { name: "Data" }).first().click();
    await expect.poll(async () => (await lastArguments(peer, MOVEMENTS))?.[0]).toEqual({ order_by: 1 });
    await expect.poll(async () => (await shownDates())[0], { timeout: 15_000 }).toBe("01/03/2025");
  });

  it("opens nothing for a kind it cannot name, nor for a receipt without its document", async () => {
    // What a sound ledger never holds, after every demo movement: a movement of an operation of kind 9,
    // and a receipt that names no document.
    const at = 1_799_049_600_000; // 4 January 2027
    const day = packDate(2027, 1, 4);
    await peer.control("rows", {
      table: "stock_operations",
      rows: [{ kind: 1, id: 990_102, effective_at: at + 60_000, effective_date: day, notes: "" }],
    });
    const movement = (id: number, kind: number, operation: number, minutes: number) => ({
      id,
      operation_kind: kind,
      operation_id: operation,
      article_id: water,
      location_id: 1,
      quantity: 1_000,
      unit_cost: 1.5,
      effective_at: at + minutes * 60_000,
      effective_date: day,
    });
    await peer.control("rows", {
      table: "stock_movements",
      rows: [movement(9_900_101, 9, 990_101, 0), movement(9_900_102, 1, 990_102, 1)],
      foreign_keys: false,
    });
    const input = movements.getByLabel("Data movimento");
    await input.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type("0401202704012027");
    await page.keyboard.press("Enter");
    const rows = (await loadedTable(movements)).locator("tbody tr[aria-rowindex]");
    await expect.poll(() => rows.count(), { timeout: 15_000 }).toBe(2);
    const tabs = page.locator("[class*='windowTab']");
    const windows = await tabs.count();
    const refused = async (row: number, action: string, text: string): Promise<void> => {
      await rows.nth(row).getByRole("button", { name: action }).click();
      const notice = alertWith(page, text);
      await notice.waitFor();
      await notice.getByRole("button", { name: "Chiudi" }).click();
      await notice.waitFor({ state: "detached" });
      expect(await tabs.count()).toBe(windows);
    };
    // Oldest first, as the case before left the list.
    await refused(0, "Dettagli operazione", "Tipo di operazione non riconosciuto");
    await refused(0, "Calcolo costi", "Tipo di operazione non riconosciuto");
    await refused(1, "Dettagli operazione", "Documento dell\u2019operazione non trovato");
  });
});
