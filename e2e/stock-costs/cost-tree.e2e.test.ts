import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { MODULE_UNAVAILABLE_TEXT } from "../../src/modules/articoli/inventory-operation";
import {
  alertWith,
  lastArguments,
  loadedTable,
  shownWindow,
  startScreenSuite,
} from "../support/screen-suite";
import { articleRow, choose, DETAILS, MOVEMENTS, WATER } from "../stock-moves/support";

const CREAM = "Crema viso idratante 50 ml";
const GLYCERIN = "Glicerina vegetale";

// "Calcolo costi" on the demo's shipments, as a new warehouse user walks a cost back.
describe.skipIf(!peerIsBuilt())("the cost tree of a stock operation", () => {
  let suite: Awaited<ReturnType<typeof startScreenSuite>>;
  let peer: RunningPeer;
  let page: Page;
  let movements: Locator;
  const requests: string[] = [];
  const fetched: string[] = [];

  /** Opens the movements of `article`, in front of any opened before. */
  const openMovements = async (article: string): Promise<void> => {
    const row = await articleRow(page, article);
    await row.getByRole("button", { name: "Movimenti di magazzino", exact: true }).click();
    movements = shownWindow(page, "Movimenti di magazzino");
    await movements.waitFor();
  };

  beforeAll(async () => {
    suite = await startScreenSuite("magazzino", ["Articoli"]);
    ({ peer, page } = suite);
    page.on("request", (request) => requests.push(request.url()));
    page.on("requestfinished", (request) => fetched.push(request.url()));
    await openMovements(WATER);
  });
  afterAll(async () => {
    await suite?.close();
  });
  // A case that failed with the popup open or the window narrowed must not take the next ones with it.
  afterEach(async () => {
    if (await popup().isVisible()) await close();
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  const popup = (): Locator => page.getByRole("dialog").filter({ hasText: "Calcolo costi" });
  const openCosts = async (): Promise<Locator> => {
    const table = await loadedTable(movements);
    await table.getByRole("button", { name: "Calcolo costi" }).first().click();
    const shown = popup();
    await shown.getByRole("tree", { name: "Calcolo dei costi" }).waitFor();
    return shown;
  };
  const close = async (): Promise<void> => {
    await page.keyboard.press("Escape");
    await popup().waitFor({ state: "detached" });
  };
  const detailCalls = async (): Promise<string[]> =>
    (await calls(peer, DETAILS)).map((c) => JSON.stringify(c.arguments[0]));

  it("says so when the popup's script cannot be fetched, and fetches it on the next press", async () => {
    let refused = 0;
    await page.route(
      /InventoryCostTree[^/]*\.js$/,
      async (route) => {
        refused += 1;
        await route.abort("connectionfailed");
      },
      { times: 2 },
    );
    // Nothing of the popup is fetched before it is first needed.
    expect(requests.filter((url) => url.includes("InventoryCostTree"))).toEqual([]);
    const table = await loadedTable(movements);
    await table.getByRole("button", { name: "Calcolo costi" }).first().click();
    const notice = alertWith(page, MODULE_UNAVAILABLE_TEXT);
    await notice.waitFor();
    // Both the preload and the import of the script were refused.
    expect(refused).toBe(2);
    expect(await popup().count()).toBe(0);
    await notice.getByRole("button", { name: "Chiudi" }).click();
    await notice.waitFor({ state: "detached" });
    const shown = await openCosts();
    await shown.getByText("Materiali base").waitFor();
    await close();
  });

  it("opens on the shipment's values and walks down through its lots, loading each operation once", async () => {
    await choose(page, movements, "Tipo movimento", "Scarico ordine da cliente");
    const before = (await detailCalls()).length;
    const shown = await openCosts();
    await shown.getByText("Materiali base").waitFor();
    await expect.poll(() => shown.getByText(/Quota utilizzata: /).count()).toBeGreaterThan(0);
    await shoot(page, "calcolo-costi-radice");
    const lot = shown.getByRole("button", { name: /^Espandi / }).first();
    await lot.click();
    await expect.poll(() => shown.getByText("Materiali base").count()).toBe(2);
    const asked = (await detailCalls()).slice(before);
    expect(asked.length).toBe(2);
    expect(new Set(asked).size).toBe(asked.length);
    // Closed and opened again, a branch keeps what it loaded.
    await shown
      .getByRole("button", { name: /^Comprimi / })
      .nth(1)
      .click();
    await lot.click();
    expect((await detailCalls()).slice(before).length).toBe(2);
    await close();
    // A new popup starts with an empty cache: its root is asked for again.
    const again = (await detailCalls()).length;
    await (await openCosts()).getByText("Materiali base").waitFor();
    expect((await detailCalls()).length).toBe(again + 1);
    await close();
  });

  it("shows a failed load in its branch, and Riprova asks the peer again", async () => {
    await peer.control("fail", { path: DETAILS, message: "Servizio non disponibile" });
    const shown = await openCosts();
    const alert = shown.getByRole("alert");
    await expect.poll(() => alert.innerText()).toContain("Servizio non disponibile");
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-errore");
    const before = (await detailCalls()).length;
    await alert.getByRole("button", { name: "Riprova" }).click();
    await shown.getByText("Materiali base").waitFor();
    expect((await detailCalls()).length).toBeGreaterThan(before);
    await close();
  });

  it("opens a branch's details and closes, and takes the whole height when narrow", async () => {
    let shown = await openCosts();
    await shown.getByText("Materiali base").waitFor();
    await shown
      .getByRole("button", { name: /^Dettagli / })
      .first()
      .click();
    await popup().waitFor({ state: "detached" });
    await page
      .getByRole("heading", { level: 1 })
      .filter({ hasText: /^Scarico ordine da cliente #\d+$/ })
      .waitFor();
    const tab = page.locator("[class*='windowTab']").filter({ hasText: "Movimenti di magazzino" });
    await tab.getByRole("button", { name: "Movimenti di magazzino", exact: true }).click();
    await movements.waitFor();
    await page.setViewportSize({ width: 640, height: 800 });
    shown = await openCosts();
    await shown.getByText("Materiali base").waitFor();
    // The layout height: the opening animation's scale must not count, however slowly it runs.
    expect(await shown.evaluate((popup) => (popup as HTMLElement).offsetHeight)).toBeGreaterThan(
      800 - 16 - 2,
    );
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-stretto");
    await close();
  });

  it("walks a shipment of the cream through its production down to the receipt of its bulk", async () => {
    await openMovements(CREAM);
    await choose(page, movements, "Tipo movimento", "Scarico ordine da cliente");
    // The oldest shipment first: the demo's chain comes before any other movement of its articles.
    await movements.getByRole("columnheader", { name: "Data" }).first().click();
    await expect.poll(async () => (await lastArguments(peer, MOVEMENTS))?.[0]).toEqual({ order_by: 1 });
    const before = (await detailCalls()).length;
    const shown = await openCosts();
    await shown.getByRole("button", { name: /^Espandi Produzione / }).click();
    // The bulk came in two lines of one receipt: two lots, two paths to the same operation.
    const receipt = shown.getByRole("button", { name: /^Espandi Carico ordine a fornitore / });
    await expect.poll(() => receipt.count()).toBe(2);
    const receipts = await receipt.evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")));
    expect(new Set(receipts).size).toBe(1);
    // The count of the bill's other four components is reached by the lot of each.
    const counted = shown.getByRole("button", { name: /^Espandi Rettifica manuale / });
    await expect.poll(() => counted.count()).toBe(4);
    await receipt.first().click();
    await expect.poll(() => shown.getByText("Materiali base").count()).toBe(3);
    await receipt.first().click();
    await expect.poll(() => shown.getByText("Materiali base").count()).toBe(4);
    // The third level in the middle of the popup, the two above it in sight.
    await shown
      .getByRole("button", { name: /^Comprimi Carico ordine a fornitore / })
      .first()
      .evaluate((button) => button.scrollIntoView({ block: "center" }));
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-tre-livelli");
    for (let opened = 0; opened < 4; opened++) await counted.first().click();
    await expect.poll(() => shown.getByText("Materiali base").count()).toBe(8);
    // The shipment, the production, the receipt (by both of its paths) and the count: each asked once.
    const asked = (await detailCalls()).slice(before);
    expect(asked).toHaveLength(4);
    expect(new Set(asked).size).toBe(4);
    await close();
  });

  it("shows the 300 lots a glycerin shipment drew on, 25 at a time", async () => {
    await openMovements(GLYCERIN);
    await choose(page, movements, "Tipo movimento", "Scarico ordine da cliente");
    const shown = await openCosts();
    const lots = shown.getByText(/^Quota utilizzata: /);
    await expect.poll(() => lots.count()).toBe(25);
    const more = shown.getByRole("button", { name: "Mostra altri lotti" });
    await more.click();
    await expect.poll(() => lots.count()).toBe(50);
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-lotti");
    for (let shownLots = 50; shownLots < 300; shownLots += 25) await more.click();
    await expect.poll(() => lots.count()).toBe(300);
    expect(await more.count()).toBe(0);
    await close();
  });

  it("shows a production's 30 products 25 at a time, then all 10 of its components", async () => {
    await openMovements("Campioncino crema viso 2 ml");
    await choose(page, movements, "Tipo movimento", "Carico di produzione");
    const shown = await openCosts();
    const rows = (block: string): Locator =>
      shown.locator(`[class*='_${block}_']`).first().locator("[class*='_movement_']");
    await expect.poll(() => rows("summary").count()).toBe(25);
    expect(await rows("sources").count()).toBe(0);
    await shown.getByRole("button", { name: "Mostra altri movimenti" }).click();
    await expect.poll(() => rows("summary").count()).toBe(30);
    expect(await rows("sources").count()).toBe(10);
    expect(await shown.getByRole("button", { name: "Mostra altri movimenti" }).count()).toBe(0);
    await close();
  });

  it("names the shipment that caused an automatic adjustment, and closes on a click outside", async () => {
    await openMovements(WATER);
    await choose(page, movements, "Tipo movimento", "Rettifica automatica");
    const before = (await detailCalls()).length;
    const shown = await openCosts();
    await shown.getByText("Operazione che ha richiesto la rettifica automatica").waitFor();
    // The cause is a closed branch: nothing of it is asked until it is opened.
    const cause = shown.getByRole("button", { name: /^Espandi Scarico ordine da cliente / });
    await expect.poll(() => cause.count()).toBe(1);
    expect((await detailCalls()).length - before).toBe(1);
    await cause.click();
    await expect.poll(() => shown.getByText("Materiali base").count()).toBe(2);
    expect((await detailCalls()).length - before).toBe(2);
    await page.mouse.click(4, 4);
    await popup().waitFor({ state: "detached" });
    // The popup's script and style sheet came once, at its first use, for every popup of the suite.
    expect(fetched.filter((url) => /InventoryCostTree[^/]*\.js/.test(url))).toHaveLength(1);
    expect(fetched.filter((url) => /InventoryCostTree[^/]*\.css/.test(url))).toHaveLength(1);
  });
});

// What a sound ledger never makes, merged into the busy article's newest movements: two receipts whose
// lots draw on each other, and a count that moved nothing beside an article the store does not have.
describe.skipIf(!peerIsBuilt())("the cost tree over a ledger that is not sound", () => {
  let suite: Awaited<ReturnType<typeof startScreenSuite>>;
  let page: Page;
  let movements: Locator;
  let peer: RunningPeer;
  const AT = 1_799_049_600_000; // 4 January 2027, after every demo movement
  const MISSING = 4_000_000; // no article has this id

  beforeAll(async () => {
    suite = await startScreenSuite("magazzino", ["Articoli"]);
    page = suite.page;
    peer = suite.peer;
    const row = await articleRow(page, WATER);
    await row.getByRole("button", { name: "Movimenti di magazzino", exact: true }).click();
    movements = shownWindow(page, "Movimenti di magazzino");
    await loadedTable(movements);
    const water = (await calls(peer, MOVEMENTS)).at(-1)?.arguments[1] as number;
    const day = (2027 << 9) | (1 << 5) | 4;
    const operation = (kind: number, id: number, minutes: number) => ({
      kind,
      id,
      effective_at: AT + minutes * 60_000,
      effective_date: day,
      notes: kind === 2 ? "magazzino" : "",
    });
    const movement = (
      id: number,
      kind: number,
      operation: number,
      quantity: number,
      minutes: number,
      article = water,
    ) => ({
      id,
      operation_kind: kind,
      operation_id: operation,
      article_id: article,
      location_id: 1,
      quantity,
      unit_cost: kind === 1 ? 1.5 : null,
      effective_at: AT + minutes * 60_000,
      effective_date: day,
    });
    await peer.control("rows", {
      table: "stock_operations",
      rows: [operation(1, 990_001, 0), operation(1, 990_002, 1), operation(2, 990_003, 2)],
    });
    await peer.control("rows", {
      table: "stock_movements",
      rows: [
        movement(9_900_001, 1, 990_001, 2_000, 0),
        movement(9_900_002, 1, 990_002, 2_000, 1),
        movement(9_900_003, 2, 990_003, 0, 2),
        movement(9_900_004, 2, 990_003, 5_000, 2, MISSING),
      ],
      // The article the count names is not in the store: only an unchecked merge holds it.
      foreign_keys: false,
    });
  });
  afterAll(async () => {
    await suite?.close();
  });

  const popup = (): Locator => page.getByRole("dialog").filter({ hasText: "Calcolo costi" });
  const openCosts = async (): Promise<Locator> => {
    const table = await loadedTable(movements);
    await table.getByRole("button", { name: "Calcolo costi" }).first().click();
    const shown = popup();
    await shown.getByText("Materiali base").first().waitFor();
    return shown;
  };
  const close = async (): Promise<void> => {
    await page.keyboard.press("Escape");
    await popup().waitFor({ state: "detached" });
  };

  it("ends a cycle of lots with its note and a disabled toggle", async () => {
    // The list values them; the lots that draw on each other come after, where no costing undoes them.
    await choose(page, movements, "Tipo movimento", "Carico ordine a fornitore");
    await expect
      .poll(async () => (await lastArguments(peer, MOVEMENTS))?.[2])
      .toEqual({ variant: "Some", value: 1 });
    await loadedTable(movements);
    const lot = (movement: number, source: number) => ({
      movement_id: movement,
      position: 0,
      lot_movement_id: source,
      quantity: 1_000,
      value_1: 150,
      value_2: 150,
    });
    await peer.control("rows", {
      table: "stock_lot_allocations",
      rows: [lot(9_900_001, 9_900_002), lot(9_900_002, 9_900_001)],
    });
    const shown = await openCosts();
    await shown.getByRole("button", { name: /^Espandi Carico ordine a fornitore\D*990001$/ }).click();
    await shown.getByText("Operazione già presente in questo percorso.").waitFor();
    await expect(
      shown.getByRole("button", { name: /^Espandi Carico ordine a fornitore\D*990002$/ }).isDisabled(),
    ).resolves.toBe(true);
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-ciclo");
    await close();
  });

  it("shows a movement of quantity 0 with empty unit costs, and an article it cannot name by its id", async () => {
    await choose(page, movements, "Tipo movimento", "Rettifica manuale");
    const shown = await openCosts();
    const costs = shown.locator("[class*='_costs_']").first();
    await costs.waitFor();
    const units = await costs.locator("tbody tr td:nth-child(2)").allInnerTexts();
    expect(units.map((u) => u.trim())).toEqual(["", ""]);
    const missing = shown.locator("[class*='_movement_']").filter({ hasText: `Articolo ${MISSING}` });
    await expect.poll(() => missing.count()).toBe(1);
    expect(await missing.innerText()).toMatch(/^Articolo 4000000 · QTA 5/);
    await close();
  });
});
