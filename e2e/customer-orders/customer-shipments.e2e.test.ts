import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  chooseArticle,
  columnTexts,
  combobox,
  expectLastCall,
  formWindow,
  loadedTable,
  openScreenAs,
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";
import { choose } from "../registries/support";

const INSERT = "ordini_da_cliente_scarico::insert_scarico";
const DELETE_SHIPMENT = "ordini_da_cliente_scarico::delete_scarico";
const DELETE_ORDER = "ordini_da_cliente_main_page::elimina";

const saveButton = (page: Page): Locator =>
  page.getByRole("button", { name: "Salva" }).filter({ visible: true });
const field = (scope: Locator, label: string): Locator =>
  scope.getByLabel(new RegExp(`^${label}( \\*)?$`)).first();
const shownTable = (scope: Locator): Locator =>
  scope.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();
const shownValue = (cell: Locator): Promise<string> => cell.innerText();
/** A quantity as the lists show it ("1.234,50") as a number. */
const quantityOf = (text: string): number => Number(text.trim().replace(/\./g, "").replace(",", "."));

// Shipping a customer order as the administrator: part of it, then the rest, then too much; the
// stock it takes, and the deletes of shipments and orders.
describe.skipIf(!peerIsBuilt())("customer shipments", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;
  // The same user's articles in a second window of the browser, to watch the stock.
  let stock: ScreenPage | undefined;
  // The order shipped, and the article of its first shipment with the quantity shipped.
  let number = "";
  let shipped = { code: "", quantity: 0 };

  beforeAll(async () => {
    suite = await startScreenSuite("admin", ["Ordini da cliente"]);
    page = suite.page;
    section = suite.section;
  });
  afterAll(async () => {
    await stock?.app.close();
    await suite?.close();
  });

  /** Shows a tab of the section once its slide has settled. */
  async function showTab(label: string): Promise<void> {
    await tab(section, label).click();
    await expect.poll(() => tab(section, label).getAttribute("aria-selected")).toBe("true");
    await page.waitForTimeout(600);
  }
  const numberFilter = (): Locator =>
    section.getByLabel("Numero ordine", { exact: true }).filter({ visible: true }).first();
  /** Closes a refused delete's confirmation, which stays open with what it asked. */
  async function dismiss(question: string): Promise<void> {
    const shown = page.getByText(question).filter({ visible: true });
    for (let tries = 0; tries < 3 && (await shown.count()) > 0; tries++) {
      await page.keyboard.press("Escape");
      await page.waitForTimeout(300);
    }
    expect(await shown.count()).toBe(0);
  }

  const orderRow = (): Locator =>
    shownTable(section)
      .locator("tbody tr")
      .filter({ has: page.locator(`td:first-child:text-is("${number}")`) });

  async function openShipment(): Promise<Locator> {
    await orderRow().getByRole("button", { name: "Scarica ordine" }).click();
    return formWindow(page, "Scarico ordine da cliente");
  }

  async function fillHeader(form: Locator, date: string): Promise<void> {
    await field(form, "Data scarico").fill(date);
    await page.keyboard.press("Enter");
    await choose(page, combobox(form, "Ubicazione"), "", "");
    await choose(page, combobox(form, "Tipo documento"), "", "DDT");
    await field(form, "Data documento").fill(date);
    await page.keyboard.press("Enter");
  }

  /** The article's stock over all locations in "Articoli" › "Giacenze" of the second window. */
  async function stockOf(code: string): Promise<number> {
    const articles = stock?.section;
    if (!articles) throw new Error("the articles window is not open");
    const row = shownTable(articles).locator("tbody tr", { hasText: code }).first();
    const cells = await row.locator("td").allInnerTexts();
    const headers = await shownTable(articles).locator("thead th").allInnerTexts();
    const index = headers.findIndex((h) => h.split("\n")[0]?.trim() === "QTA");
    return quantityOf(cells[index] ?? "");
  }

  it("ships part of an order, then the rest, and refuses more than remains", async () => {
    const table = await loadedTable(section);
    // An order of the demo with nothing shipped yet.
    const waiting = table.locator("tbody tr").filter({ hasText: "Non convalidato" }).first();
    await table.getByRole("columnheader", { name: "Stato" }).click();
    await shoot(page, "ordini-da-cliente-per-stato");
    await waiting.waitFor();
    number = (await waiting.locator("td").first().innerText()).trim();
    // The order alone in the list, wherever its status sorts it.
    await numberFilter().fill(number);
    await page.keyboard.press("Enter");
    await expect
      .poll(() => shownTable(section).getByRole("button", { name: "Scarica ordine" }).count())
      .toBe(1);
    const form = await openShipment();
    await expect
      .poll(() => form.getByRole("button", { name: "Scarica quantità rimanente" }).count())
      .toBeGreaterThan(0);
    await fillHeader(form, "10/12/2026");
    const first = form.locator("tbody tr").first();
    await first.getByRole("button", { name: "Scarica quantità rimanente" }).click();
    await expect.poll(() => form.getByRole("button", { name: "Azzera quantità" }).count()).toBe(1);
    await shoot(page, "scarico-insert");
    const lines = await form
      .getByRole("button", { name: /Scarica quantità rimanente|Azzera quantità/ })
      .count();
    const [code] = await columnTexts(form.locator("table").first(), "Codice");
    const [remaining] = await columnTexts(form.locator("table").first(), "QTA da evadere");
    shipped = { code: (code ?? "").trim(), quantity: quantityOf(remaining ?? "") };
    expect(shipped.quantity).toBeGreaterThan(0);
    // Part of the next line: one piece of what it has left.
    const remainingTexts = await columnTexts(form.locator("table").first(), "QTA da evadere");
    const secondLeft = quantityOf(remainingTexts[1] ?? "0");
    const partly = lines > 1 && secondLeft > 1;
    if (partly) {
      await form.getByLabel("QTA", { exact: true }).nth(1).fill("1");
      await page.keyboard.press("Enter");
    }

    // The article's stock before, in the articles of a second window.
    stock = await openScreenAs(suite.peer, "admin", "Articoli");
    await tab(stock.section, "Giacenze").click();
    const articleFilter = stock.section
      .getByRole("combobox", { name: "Articolo", exact: true })
      .filter({ visible: true })
      .first();
    // The article search loads its ten thousand articles first.
    await expect.poll(() => articleFilter.isEnabled(), { timeout: 60_000 }).toBe(true);
    await stock.page.waitForTimeout(600);
    await chooseArticle(
      stock.page,
      stock.section
        .getByRole("combobox", { name: "Articolo", exact: true })
        .filter({ visible: true })
        .first(),
      shipped.code,
    );
    await expect
      .poll(() =>
        shownTable(stock?.section as Locator)
          .locator("tbody tr", { hasText: shipped.code })
          .count(),
      )
      .toBe(1);
    const before = await stockOf(shipped.code);

    await page.bringToFront();
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(1);
    const [input] = ((await calls(suite.peer, INSERT)).at(0)?.arguments ?? []) as [
      { articles: { quantity: unknown }[] },
    ];
    // Every line is sent, those left at 0 too.
    expect(input.articles.length).toBe(lines);
    await expect
      .poll(() => shownValue(orderRow()), { timeout: 15_000 })
      .toContain(lines > 1 ? "In consegna" : "Evaso");
    // The shipment's event reaches the other window's stock list.
    await expect
      .poll(() => stockOf(shipped.code), { timeout: 15_000 })
      .toBeCloseTo(before - shipped.quantity, 3);
    await shoot(stock.page, "ordini-da-cliente-giacenze-dopo-scarico");

    if (lines > 1) {
      const rest = await openShipment();
      await expect
        .poll(() => rest.getByRole("button", { name: "Scarica quantità rimanente" }).count())
        .toBe(lines - 1);
      // The fully shipped line is gone; the next one has one piece less to ship.
      const [restLeft] = await columnTexts(rest.locator("table").first(), "QTA da evadere");
      if (partly) expect(quantityOf(restLeft ?? "")).toBeCloseTo(secondLeft - 1, 3);
      await fillHeader(rest, "11/12/2026");
      const quantity = rest.getByLabel("QTA", { exact: true }).first();
      await quantity.fill("99999");
      await page.keyboard.press("Enter");
      await saveButton(page).click();
      await alertWith(page, "Quantità superiore alla quantità da evadere.").waitFor();
      await shoot(page, "scarico-troppo");
      // The window stays, with what was typed.
      expect(await rest.isVisible()).toBe(true);
      await quantity.fill("0");
      await page.keyboard.press("Enter");
      // Each click turns its button into "Azzera quantità".
      const remainingButtons = rest.getByRole("button", { name: "Scarica quantità rimanente" });
      for (let left = await remainingButtons.count(); left > 0; left = await remainingButtons.count())
        await remainingButtons.first().click();
      await saveButton(page).click();
    }
    await expect.poll(() => shownValue(orderRow()), { timeout: 15_000 }).toContain("Evaso");
    // Fulfilled on the date of its last shipment.
    expect(await columnTexts(shownTable(section), "Data evasione")).toEqual([
      lines > 1 ? "11/12/2026" : "10/12/2026",
    ]);
    await shoot(page, "ordini-da-cliente-ordini-evaso");
  });

  it("lists the shipments, shows one read-only and opens it for a change", async () => {
    await showTab("Scarichi");
    await numberFilter().fill(number);
    await page.keyboard.press("Enter");
    const table = shownTable(section);
    // "Data scarico" ascending: its code minus one.
    await table.getByRole("columnheader", { name: "Data scarico" }).click();
    await expect
      .poll(
        async () =>
          (await calls(suite.peer, "ordini_da_cliente_main_page::get_scarichi")).at(-1)?.arguments[0],
      )
      .toEqual({ order_by: 7 });
    await shoot(page, "ordini-da-cliente-scarichi-admin");
    await table.getByRole("button", { name: "Visualizza" }).first().click();
    const view = await formWindow(page, "Visualizza scarico ordine da cliente");
    await expect.poll(() => view.locator("tbody tr").count()).toBeGreaterThan(0);
    expect(await view.getByRole("button", { name: "Azzera quantità" }).count()).toBe(0);
    expect(await view.getByRole("button", { name: "Salva" }).count()).toBe(0);
    await shoot(page, "scarico-view");
    await page.getByRole("button", { name: "Chiudi Visualizza scarico ordine da cliente" }).click();
    await view.waitFor({ state: "detached" });
    await table.getByRole("button", { name: "Modifica" }).first().click();
    const update = await formWindow(page, "Modifica scarico ordine da cliente");
    await expect
      .poll(() => update.getByRole("button", { name: "Azzera quantità" }).count())
      .toBeGreaterThan(0);
    await expect.poll(() => field(update, "Data scarico").inputValue()).toBe("10/12/2026");
    await shoot(page, "scarico-update");
    await page.getByRole("button", { name: "Chiudi Modifica scarico ordine da cliente" }).click();
    await update.waitFor({ state: "detached" });
  });

  it("deletes the first shipment once its broadcast arrives: the stock returns, the order is in delivery", async () => {
    const table = shownTable(section);
    // The shipments' rows, not the virtual table's spacers.
    const rows = table
      .locator("tbody tr")
      .filter({ has: page.getByRole("button", { name: "Elimina scarico" }) });
    await rows.first().waitFor();
    const before = await rows.count();
    const stockBefore = await stockOf(shipped.code);
    await rows.first().getByRole("button", { name: "Elimina scarico" }).click();
    await page.getByText("Sei sicuro di voler eliminare questo scarico?").waitFor();
    await shoot(page, "scarico-elimina");
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expectLastCall(suite.peer, DELETE_SHIPMENT, [expect.any(Number)]);
    await expect.poll(() => rows.count()).toBe(before - 1);
    await expect
      .poll(() => stockOf(shipped.code), { timeout: 15_000 })
      .toBeCloseTo(stockBefore + shipped.quantity, 3);
    await showTab("Ordini");
    await expect
      .poll(() => shownValue(orderRow()), { timeout: 15_000 })
      .toContain(before > 1 ? "In consegna" : "Non convalidato");
  });

  it("refuses to delete an order with shipments, and keeps an order whose delete fails", async () => {
    const remove = async (row: Locator): Promise<void> => {
      await row.getByRole("button", { name: "Elimina ordine" }).click();
      await page.getByText("Sei sicuro di voler eliminare questo ordine?").waitFor();
      await page.getByRole("button", { name: "Elimina", exact: true }).click();
    };
    const shippedOrder = orderRow();
    await expect.poll(() => shippedOrder.count()).toBe(1);
    const id = Number(number);
    if ((await shownValue(shippedOrder)).includes("In consegna")) {
      await remove(shippedOrder);
      await alertWith(page, `L'ordine ${id} ha degli scarichi: eliminarli prima dell'ordine.`).waitFor();
      await dismiss("Sei sicuro di voler eliminare questo ordine?");
      expect(await orderRow().count()).toBe(1);
    }
    // An order without shipments: an injected failure keeps it, then the delete goes through.
    await numberFilter().fill("");
    await page.keyboard.press("Enter");
    const open = shownTable(section).locator("tbody tr").filter({ hasText: "Non convalidato" }).first();
    await open.waitFor();
    number = (await open.locator("td").first().innerText()).trim();
    await numberFilter().fill(number);
    await page.keyboard.press("Enter");
    await expect.poll(() => orderRow().count()).toBe(1);
    await suite.peer.control("fail", { path: DELETE_ORDER, message: "Eliminazione rifiutata per prova." });
    await remove(orderRow());
    await alertWith(page, "Eliminazione rifiutata per prova.").waitFor();
    await shoot(page, "ordini-da-cliente-eliminazione-rifiutata");
    await dismiss("Sei sicuro di voler eliminare questo ordine?");
    expect(await orderRow().count()).toBe(1);
    await remove(orderRow());
    await expect.poll(async () => (await calls(suite.peer, DELETE_ORDER)).length).toBeGreaterThan(1);
    await expect.poll(() => orderRow().count(), { timeout: 15_000 }).toBe(0);
  });

  it("deletes a pending order", async () => {
    await showTab("Ordini da convalidare");
    const pending = shownTable(section);
    const validate = pending.getByRole("button", { name: "Convalida ordine" });
    await expect.poll(() => validate.count()).toBe(12);
    await pending.getByRole("button", { name: "Elimina ordine" }).first().click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expectLastCall(suite.peer, "ordini_da_cliente_main_page::elimina_da_lavorare", [
      expect.any(Number),
    ]);
    await expect.poll(() => validate.count(), { timeout: 15_000 }).toBe(11);
  });
});
