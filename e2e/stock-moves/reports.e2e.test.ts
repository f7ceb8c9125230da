import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { packDate } from "@vantrel/plinthkit";
import { loginAs, openSection, shoot, shownPage } from "../support/app-actions";
import { chooseArticle, tab } from "../support/screen-suite";
import { openApp, type AppPage } from "../support/app-page";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { expectLastCall, lastArguments, loadedTable, NONE, sha256 } from "../articles/support";
import { articleRow, columnTexts, INVENTORY, MOVEMENTS, openFromRow, WATER, WHERE_USED } from "./support";

function today(): number {
  const now = new Date();
  return packDate(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

async function typeDate(page: Page, input: Locator, digits: string): Promise<void> {
  await input.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type(digits);
  await page.keyboard.press("Enter");
}

const CREAM = "Crema viso idratante 50 ml";

describe.skipIf(!peerIsBuilt())("where-used, the inventory report and a user without costs", () => {
  let peer: RunningPeer;
  const apps: AppPage[] = [];

  const signIn = async (user: "admin" | "statistiche" | "operatore"): Promise<Page> => {
    const app = await openApp(peer);
    apps.push(app);
    await loginAs(app.page, user);
    return app.page;
  };

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    for (const app of apps) await app.close();
    await peer?.stop();
  });

  it("lists the articles whose bills use a component, and opens the using article", async () => {
    const page = await signIn("admin");
    const row = await articleRow(page, "Pompa dosatrice");
    const used = await openFromRow(page, row, "Utilizzo nelle distinte base", "Utilizzo nelle distinte base");
    const component = (await calls(peer, WHERE_USED)).at(-1)?.arguments[1] as number;
    await expectLastCall(peer, WHERE_USED, [{ order_by: 0 }, component]);
    const table = await loadedTable(used);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(0);
    await used.getByRole("columnheader", { name: "Codice" }).first().click();
    await expect.poll(async () => (await lastArguments(peer, WHERE_USED))?.[0]).toEqual({ order_by: 5 });
    await page.waitForTimeout(300);
    await shoot(page, "utilizzo-nelle-distinte-base");
    const codes = (await columnTexts(await loadedTable(used), "Codice")).filter((c) => c.trim() !== "");
    expect(codes).toEqual([...codes].sort());
    await (await loadedTable(used)).getByRole("button", { name: "Visualizza" }).first().click();
    const form = shownPage(page, "Visualizza articolo");
    await form.waitFor();
    expect(await form.getByLabel("Codice").first().inputValue()).toBe(codes[0]?.trim());
  });

  it("lists an article under a component added to its bill in the article form", async () => {
    const page = await signIn("admin");
    const codes = async (scope: Locator): Promise<string[]> =>
      (await columnTexts(await loadedTable(scope), "Codice")).map((c) => c.trim()).filter((c) => c !== "");
    const used = await openFromRow(
      page,
      await articleRow(page, "Glicerina vegetale"),
      "Utilizzo nelle distinte base",
      "Utilizzo nelle distinte base",
    );
    await expect.poll(() => codes(used)).toEqual(["BUL00092", "BUL00184"]);

    const form = await openFromRow(page, await articleRow(page, CREAM), "Modifica", "Modifica articolo");
    await tab(form, "Distinta base").click();
    await form.getByRole("button", { name: "Apri distinta base" }).first().click();
    // The bill's trailing empty line takes the new component.
    const lines = form.getByRole("combobox", { name: "Articolo" });
    await expect.poll(() => lines.count()).toBeGreaterThan(1);
    const last = (await lines.count()) - 1;
    await chooseArticle(page, lines.nth(last), "BCO00019");
    await form.getByRole("textbox", { name: "QTA" }).nth(last).fill("0,5");
    await form.getByRole("textbox", { name: "QTA" }).nth(last).press("Enter");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Salva" }).click();
    await form.waitFor({ state: "detached" });

    // The open list follows the change.
    const windowTab = page
      .locator("[class*='windowTab']")
      .filter({ hasText: "Utilizzo nelle distinte base" });
    await windowTab.getByRole("button", { name: "Utilizzo nelle distinte base", exact: true }).click();
    await expect.poll(() => codes(used), { timeout: 15_000 }).toEqual(["BUL00092", "BUL00184", "PFV00047"]);
    const row = (await loadedTable(used)).locator("tbody tr").filter({ hasText: "PFV00047" });
    expect((await row.innerText()).split(/\s+/)[0]).toBe("0,50");
  });

  it("searches the inventory only on Cerca, and sums what the peer sums", async () => {
    const page = await signIn("statistiche");
    const report = await openSection(page, "Statistiche", "Inventario");
    await expectLastCall(peer, INVENTORY, [{ order_by: 0 }, today(), NONE, NONE]);
    await loadedTable(report);
    const before = (await calls(peer, INVENTORY)).length;
    const date = report.getByLabel("Data");
    await typeDate(page, date, "01062025");
    await page.waitForTimeout(500);
    expect((await calls(peer, INVENTORY)).length).toBe(before);
    await report.getByRole("button", { name: "Cerca" }).click();
    const earlier = packDate(2025, 6, 1);
    await expectLastCall(peer, INVENTORY, [{ order_by: 0 }, earlier, NONE, NONE]);
    // Clearing the date keeps the last one.
    await date.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Enter");
    await report.getByRole("button", { name: "Cerca" }).click();
    await page.waitForTimeout(500);
    expect((await lastArguments(peer, INVENTORY))?.[1]).toBe(earlier);

    await typeDate(page, date, "31122026");
    await report.getByRole("button", { name: "Cerca" }).click();
    await expectLastCall(peer, INVENTORY, [{ order_by: 0 }, packDate(2026, 12, 31), NONE, NONE]);
    await loadedTable(report);
    const totals = await peer.control("table-totals", {
      path: INVENTORY,
      arguments: [{ order_by: 0 }, packDate(2026, 12, 31), NONE, NONE],
    });
    const sums = totals.sums as Record<string, number | string>;
    const money = new Intl.NumberFormat("it-IT", {
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
      useGrouping: "always",
    });
    const entry = (label: RegExp) => report.getByText(label).first().locator("xpath=..");
    await expect
      .poll(() => entry(/^Totale:?$/).innerText(), { timeout: 30_000 })
      .toContain(money.format(Number(sums.raw_material_total_cost)));
    await page.waitForTimeout(300);
    await shoot(page, "inventario");

    await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = page.waitForEvent("download");
    await report.getByRole("button", { name: "Esporta" }).first().click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    const file = await readFile((await (await download).path()) as string);
    expect((await download).suggestedFilename()).toBe("inventario.xlsx");
    const record = (await exports(peer)).at(-1);
    expect(record?.path).toBe("statistiche_inventario::get_export");
    const call = (await calls(peer, "statistiche_inventario::get_export")).at(-1);
    expect(call?.arguments.slice(1, 4)).toEqual([packDate(2026, 12, 31), NONE, NONE]);
    expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
  });

  it("shows no values, no export and one action to a user without costs", async () => {
    const page = await signIn("operatore");
    const row = await articleRow(page, WATER);
    const movements = await openFromRow(page, row, "Movimenti di magazzino", "Movimenti di magazzino");
    await expect.poll(async () => (await calls(peer, MOVEMENTS)).length).toBeGreaterThan(0);
    const table = await loadedTable(movements);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(5);
    const headers = (await table.locator("thead th").allInnerTexts()).map((h) => h.split("\n")[0]?.trim());
    expect(headers).not.toContain("Valore distinta base");
    expect(await movements.getByRole("button", { name: "Esporta" }).count()).toBe(0);
    expect(await table.getByRole("button", { name: "Calcolo costi" }).count()).toBe(0);
    const actions = table.locator("thead th").last();
    expect(await actions.evaluate((th) => th.getBoundingClientRect().width)).toBeCloseTo(56, 0);
    await page.waitForTimeout(300);
    await shoot(page, "movimenti-senza-costi");
  });
});
