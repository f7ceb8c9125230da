import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot, shownPage } from "../support/app-actions";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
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
  startArticlesSuite,
  STOCK,
  tab,
} from "./support";

const DELETE = "articoli_main_page::delete_articolo";

// The demo data's glycerin, with its receipts.
const GLYCERIN = "BCO00019";
const GLYCERIN_ID = 2605;
// An article under the active ingredients.
const VITAMIN = "VIT00001";
const VITAMIN_ID = 1;

// The articles list as a new user meets it: three tabs over the peer's article store.
describe.skipIf(!peerIsBuilt())("the articles page", () => {
  let peer: RunningPeer;
  let page: Page;
  let articles: Locator;
  let close: (() => Promise<void>) | undefined;

  beforeAll(async () => {
    ({ peer, page, articles, close } = await startArticlesSuite());
  });
  afterAll(() => close?.());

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

  it("filters by an article and by a node, then clears both", async () => {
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
    // Backspace takes the path off the classification select: None again, never "". The lists keep
    // what they read, so another article makes the pair of filters one the page has not read yet.
    await chooseArticle(page, field, VITAMIN);
    await expect
      .poll(async () => (await lastArguments(peer, ARTICLES))?.slice(1))
      .toEqual([some(VITAMIN_ID), some(">1>2")]);
    const classification = combobox(articles, "Classificazione");
    await classification.press("Backspace");
    await expect
      .poll(async () => (await lastArguments(peer, ARTICLES))?.slice(1))
      .toEqual([some(VITAMIN_ID), NONE]);
    expect(await classification.innerText()).not.toContain("Materie prime");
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

  // Articles at zero that the stock ledger still needs: the delete is refused in its toast, the row stays.
  const june = { effective_at: Date.UTC(2026, 5, 1), effective_date: (2026 << 9) | (6 << 5) | 1 };
  it.each([
    {
      need: "movements, in and out again",
      code: "VIT00131",
      rows: [
        { table: "stock_operations", rows: [{ kind: 2, id: 990_001, ...june }] },
        {
          table: "stock_movements",
          rows: [5_000, -5_000].map((quantity) => ({
            operation_kind: 2,
            operation_id: 990_001,
            article_id: 131,
            quantity,
            ...june,
          })),
        },
      ],
      refusal: "L'articolo ha movimenti di magazzino e non può essere eliminato",
    },
    {
      need: "a quantity on open supplier orders",
      code: "VIT00167",
      rows: [{ table: "stock_totals", rows: [{ article_id: 167, quantity: 0, ordered_quantity: 5_000 }] }],
      refusal: "L'articolo ha una quantità in ordine e non può essere eliminato",
    },
  ])("keeps an article at zero with $need", async ({ code, rows, refusal }) => {
    for (const body of rows) await peer.control("rows", body);
    await combobox(articles, "Classificazione").press("Backspace");
    // A list slow to answer: its rows must still be drawn below the header, not under it.
    await peer.control("delay", { path: ARTICLES, ms: 1_500 });
    await chooseArticle(page, combobox(articles, "Articolo"), code);
    const row = (await loadedTable(articles)).locator("tbody tr").filter({ hasText: code });
    await row.waitFor();
    const header = await articles.getByRole("columnheader", { name: "Codice" }).first().boundingBox();
    const cell = await row.getByText(code).boundingBox();
    expect(cell?.y).toBeGreaterThanOrEqual((header?.y ?? 0) + (header?.height ?? 0));
    const sent = (await calls(peer, DELETE)).length;
    await row.getByRole("button", { name: "Elimina articolo" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    const notice = page.getByRole("alert").filter({ hasText: refusal });
    await notice.waitFor();
    expect(await calls(peer, DELETE)).toHaveLength(sent + 1);
    expect(await notice.getByRole("button").count()).toBe(1);
    await page.waitForTimeout(500);
    expect(await row.count()).toBe(1);
  });

  it("offers the page actions the user may run, never the transfer", async () => {
    const actions = shownPage(page).getByRole("group", { name: "Azioni pagina" });
    for (const label of ["Nuovo articolo", "Rettifica giacenza", "Rettifica giacenza da file"])
      expect(await actions.getByRole("button", { name: label, exact: true }).isEnabled()).toBe(true);
    expect(await actions.getByRole("button", { name: "Spostamento di magazzino" }).isDisabled()).toBe(true);
  });
});
