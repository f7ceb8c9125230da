import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { chooseArticle, combobox, loadedTable } from "../articles/support";
import { loginAs, openSection, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { argumentsOf, choose, settledShot } from "./support";

const TITLE = "Configurazione macchinari per distinta base";

// PFC00001 has two bills: "Distinta principale" (886) on Linea 1 and "Confezione espositore" (887) on none.
describe.skipIf(!peerIsBuilt())("the machine configuration of an article's bills", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const open = async () => {
    const articles = await openSection(page, "Articoli");
    await page.mouse.move(900, 700);
    await chooseArticle(page, combobox(articles, "Articolo"), "PFC00001");
    const table = await loadedTable(articles);
    await expect.poll(() => table.locator("tbody tr[aria-rowindex]").count()).toBe(1);
    await table.getByRole("button", { name: "Configura macchinari per distinta base" }).click();
    const window = shownPage(page, TITLE);
    await window.getByText("Linea 1", { exact: true }).waitFor();
    return window;
  };

  it("keeps an edit per bill, saves only the selected one, and shows what was saved", async () => {
    const window = await open();
    const group = window.getByRole("group", { name: "Configurazione Tappatrice 1" });
    await choose(group, "Configurazione", "Tappo 38 mm");
    await choose(window, "Distinta base", "Confezione espositore");
    await window.getByRole("button", { name: "Aggiungi impianto" }).click();
    const dialog = page.getByRole("dialog", { name: "Aggiungi impianto" });
    await choose(dialog, "Impianto", "Linea 2");
    await dialog.getByRole("button", { name: "Salva" }).click();
    await window.getByText("Linea 2", { exact: true }).waitFor();
    const bill = window.getByRole("combobox", { name: "Distinta base" });
    await bill.click();
    await page.getByRole("option", { name: "Distinta principale *" }).last().waitFor();
    await page.getByRole("option", { name: "Confezione espositore *" }).last().click();
    await settledShot(page, "configurazione-distinta");
    await page.getByRole("button", { name: "Salva", exact: true }).last().click();
    await expect
      .poll(async () => (await argumentsOf(peer, "save_bom_configuration")).at(-1))
      .toEqual([6396, 887, [{ plant_id: 2, preset_ids: [] }]]);
    // The saved bill loses its mark; the other keeps its edit.
    await bill.click();
    await page.getByRole("option", { name: "Confezione espositore", exact: true }).last().waitFor();
    await page.getByRole("option", { name: "Distinta principale *" }).last().waitFor();
    await page.keyboard.press("Escape");
    expect(await argumentsOf(peer, "save_bom_configuration")).toHaveLength(1);
  });
});
