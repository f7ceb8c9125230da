import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { loginAs, openSection, shoot, shownPage, type DemoUser } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { chooseArticle, combobox, loadedTable, tab } from "./support";

// What the articles area offers a user by the flags the user holds.
describe.skipIf(!peerIsBuilt())("the articles area by permission", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  const open = async (user: DemoUser) => {
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, user);
    const articles = await openSection(page, "Articoli");
    await page.mouse.move(900, 600);
    return articles;
  };

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer?.stop();
  });

  it("as consultazione: the list without actions, every page action disabled", async () => {
    const articles = await open("consultazione");
    try {
      const table = await loadedTable(articles);
      await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(1);
      expect(await table.locator("tbody button").count()).toBe(0);
      const actions = articles.getByRole("group", { name: "Azioni pagina" });
      expect(await actions.getByRole("button").count()).toBe(4);
      for (const button of await actions.getByRole("button").all())
        expect(await button.isDisabled()).toBe(true);
    } finally {
      await app.close();
    }
  });

  it("as operatore: no costs, no receipt export, no bills; Imballaggi keeps its place", async () => {
    const articles = await open("operatore");
    try {
      expect(await articles.getByRole("button", { name: "Elimina articolo" }).count()).toBe(0);
      await chooseArticle(page, combobox(articles, "Articolo"), "BCO00019");
      const row = (await loadedTable(articles)).locator("tr").filter({ hasText: "BCO00019" });
      await row.getByRole("button", { name: "Modifica" }).click();
      const form = shownPage(page, "Modifica articolo");
      await form.waitFor();
      const tabs = form.locator("[role='tablist'] [role='tab']");
      expect(await tabs.nth(1).isHidden()).toBe(true);
      expect(await tabs.nth(2).textContent()).toBe("Imballaggi");
      expect(await tab(form, "Distinta base").count()).toBe(0);
      await tab(form, "Carichi").click();
      const receipts = await loadedTable(form);
      await expect.poll(() => receipts.locator("tbody tr").count()).toBeGreaterThan(1);
      for (const title of ["Costo unitario", "Costo totale"])
        expect(await form.getByRole("columnheader", { name: title }).count()).toBe(0);
      expect(await form.getByRole("button", { name: "Esporta" }).count()).toBe(0);
      expect(await form.getByText("Totale costo").count()).toBe(0);
      await form.getByText("Totale QTA").first().waitFor();
      await page.waitForTimeout(300);
      await shoot(page, "articolo-operatore");
    } finally {
      await app.close();
    }
  });
});
