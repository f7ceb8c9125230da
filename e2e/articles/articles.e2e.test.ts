import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import {
  ARTICLES,
  BELOW_STOCK,
  chooseArticle,
  chooseClassification,
  combobox,
  expectLastCall,
  lastArguments,
  loadedTable,
  NONE,
  sha256,
  some,
  STOCK,
  tab,
} from "./support";

// The demo data's glycerin, with its receipts.
const GLYCERIN = "BCO00019";
const GLYCERIN_ID = 2605;

// The articles list as a new user meets it: three tabs over the peer's article store.
describe.skipIf(!peerIsBuilt())("the articles page", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let articles: Locator;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
    articles = await openSection(page, "Articoli");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("shows the three lists, each asking for its own order", async () => {
    const table = await loadedTable(articles);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(5);
    await shoot(page, "articoli-articoli");
    // "Codice" ascending: the column's code minus one.
    await articles.getByRole("columnheader", { name: "Codice" }).first().click();
    await expect.poll(async () => (await lastArguments(peer, ARTICLES))?.[0]).toEqual({ order_by: 7 });

    await tab(articles, "Giacenze").click();
    await expectLastCall(peer, STOCK, [{ order_by: 0 }, NONE, NONE]);
    const stock = articles.locator("[aria-hidden='false'], :not([aria-hidden])").getByRole("columnheader", {
      name: "Scorta minima",
    });
    await stock.first().waitFor();
    await page.waitForTimeout(400);
    await shoot(page, "articoli-giacenze");
    await articles.getByRole("columnheader", { name: "Codice" }).last().click();
    await expect.poll(async () => (await lastArguments(peer, STOCK))?.[0]).toEqual({ order_by: 1 });

    await tab(articles, "Sotto scorta").click();
    await expectLastCall(peer, BELOW_STOCK, [{ order_by: 0 }, NONE, NONE]);
    await articles.getByRole("columnheader", { name: "QTA in ordine" }).waitFor();
    await page.waitForTimeout(400);
    await shoot(page, "articoli-sotto-scorta");
    await tab(articles, "Articoli").click();
  });

  it("filters by an article and by a node, then clears the article", async () => {
    const search = (await calls(peer, "articoli_select::get_articoli_search")).length;
    expect(search).toBeGreaterThan(0);
    const field = combobox(articles, "Articolo");
    await chooseArticle(page, field, GLYCERIN);
    await expect
      .poll(async () => ((await lastArguments(peer, ARTICLES))?.[1] as { variant?: string })?.variant)
      .toBe("Some");
    const [, chosen] = (await lastArguments(peer, ARTICLES)) ?? [];
    await chooseClassification(
      page,
      combobox(articles, "Classificazione"),
      ["Materie prime", "Principi attivi"],
      true,
    );
    await expect
      .poll(async () => (await lastArguments(peer, ARTICLES))?.slice(1))
      .toEqual([chosen, some(">1>2")]);
    // An emptied article search sets no article: the filter goes out as None, never as a text.
    await field.click();
    await field.fill("");
    await field.press("Enter");
    await expect
      .poll(async () => (await lastArguments(peer, ARTICLES))?.slice(1))
      .toEqual([NONE, some(">1>2")]);
  });

  it("sums the quantities per unit as the peer does for a one-unit filter", async () => {
    // One article under the excipients: one unit.
    await chooseClassification(
      page,
      combobox(articles, "Classificazione"),
      ["Materie prime", "Eccipienti"],
      true,
    );
    await chooseArticle(page, combobox(articles, "Articolo"), GLYCERIN);
    await expect
      .poll(async () => (await lastArguments(peer, ARTICLES))?.slice(1))
      .toEqual([some(GLYCERIN_ID), some(">1>7")]);
    await loadedTable(articles);
    const totals = await peer.control("table-totals", {
      path: ARTICLES,
      arguments: [{ order_by: 7 }, some(GLYCERIN_ID), some(">1>7")],
    });
    expect(totals.count).toBe(1);
    const sum = BigInt(String((totals.sums as Record<string, string>)["quantity"]));
    const formatted = new Intl.NumberFormat("it-IT", {
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
    }).format(Number(sum) / 1000);
    const entries = articles.getByText("Totale QTA").filter({ visible: true });
    await expect.poll(() => entries.count()).toBe(1);
    await expect
      .poll(() => entries.locator("xpath=..").innerText(), { timeout: 20_000 })
      .toContain(formatted);
  });

  it("saves an export that is byte for byte the file the peer recorded", async () => {
    await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = page.waitForEvent("download");
    await articles.getByRole("button", { name: "Esporta" }).first().click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    const file = await readFile((await (await download).path()) as string);
    expect((await download).suggestedFilename()).toBe("articoli.xlsx");
    const record = (await exports(peer)).at(-1);
    expect(record?.path).toBe("articoli_main_page::get_articoli_export");
    const call = (await calls(peer, "articoli_main_page::get_articoli_export")).at(-1);
    expect(call?.arguments.slice(1, 3)).toEqual([some(GLYCERIN_ID), some(">1>7")]);
    expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
  });

  it("offers the page actions the user may run, never the transfer", async () => {
    const actions = shownPage(page).getByRole("group", { name: "Azioni pagina" });
    for (const label of ["Nuovo articolo", "Rettifica giacenza", "Rettifica giacenza da file"])
      expect(await actions.getByRole("button", { name: label, exact: true }).isEnabled()).toBe(true);
    expect(await actions.getByRole("button", { name: "Spostamento di magazzino" }).isDisabled()).toBe(true);
  });
});
