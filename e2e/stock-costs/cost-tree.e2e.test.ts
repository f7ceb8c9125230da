import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, shoot } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { loadedTable } from "../support/screen-suite";
import { articleRow, choose, DETAILS, openFromRow, WATER } from "../stock-moves/support";

// "Calcolo costi" on the busy article's shipments, as a new warehouse user walks a cost back.
describe.skipIf(!peerIsBuilt())("the cost tree of a stock operation", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let movements: Locator;
  const requests: string[] = [];

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    page.on("request", (request) => requests.push(request.url()));
    await loginAs(page, "magazzino");
    const row = await articleRow(page, WATER);
    movements = await openFromRow(page, row, "Movimenti di magazzino", "Movimenti di magazzino");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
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
    await shoot(page, "calcolo-costi-lotti");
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
    // The script and style sheet of the popup came once.
    expect(requests.filter((url) => /InventoryCostTree[^/]*\.js/.test(url))).toHaveLength(1);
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
    // Measured once the opening animation has settled.
    await expect.poll(async () => (await shown.boundingBox())?.height ?? 0).toBeGreaterThan(800 - 16 - 2);
    await page.waitForTimeout(300);
    await shoot(page, "calcolo-costi-stretto");
    await close();
  });
});
