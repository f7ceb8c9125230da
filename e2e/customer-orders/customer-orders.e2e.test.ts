import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  columnTexts,
  combobox,
  formWindow,
  lastArguments,
  loadedTable,
  NONE,
  openScreenAs,
  some,
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";
import { choose } from "../registries/support";

const INSERT = "ordini_da_cliente_form::insert_ordine_da_cliente";
const UPDATE = "ordini_da_cliente_form::update_ordine_da_cliente";
const LIST = "ordini_da_cliente_main_page::get_ordini";
// After the demo's orders, so that the new order's row is told apart by its date.
const ORDER_DATE = "15/12/2026";
const ORDERS_TAB = "Ordini";
const PENDING_TAB = "Ordini da convalidare";

const saveButton = (page: Page): Locator =>
  page.getByRole("button", { name: "Salva" }).filter({ visible: true });
const field = (scope: Locator, label: string): Locator =>
  scope.getByLabel(new RegExp(`^${label}( \\*)?$`)).first();

// Customer orders as the sales office works with them, and their shipments as the administrator.
describe.skipIf(!peerIsBuilt())("customer orders", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;

  beforeAll(async () => {
    suite = await startScreenSuite("vendite", ["Ordini da cliente"]);
    page = suite.page;
    section = suite.section;
  });
  afterAll(async () => {
    await suite?.close();
  });
  const nameFilter = (): Locator =>
    section.getByLabel("Ragione sociale", { exact: true }).filter({ visible: true }).first();
  const insertCall = async (index: number): Promise<readonly unknown[]> =>
    (await calls(suite.peer, INSERT)).at(index)?.arguments ?? [];

  it("shows the orders and the pending orders, without deletes for the sales office", async () => {
    const table = await loadedTable(section);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(10);
    await shoot(page, "ordini-da-cliente-ordini");
    expect(await section.getByRole("button", { name: "Elimina ordine" }).count()).toBe(0);
    expect(await tab(section, "Scarichi").count()).toBe(0);
    await tab(section, PENDING_TAB).click();
    const pending = shownTable(section);
    await expect.poll(() => pending.getByRole("button", { name: "Convalida ordine" }).count()).toBe(12);
    await shoot(page, "ordini-da-cliente-ordini-da-convalidare");
    await tab(section, ORDERS_TAB).click();
  });

  it("enters a new order: the customer's terms and agent, the pieces at the customer's prices", async () => {
    await section.getByRole("button", { name: "Nuovo ordine da cliente" }).click();
    const form = await formWindow(page, "Nuovo ordine da cliente");
    // A first customer and its site; choosing another customer clears the site.
    await choose(page, combobox(form, "Cliente"), "Farmacia", "Farmacia");
    await expect.poll(() => shownValue(combobox(form, "Agente"))).not.toBe("");
    await choose(page, combobox(form, "Sede"), "", "");
    await expect.poll(() => shownValue(combobox(form, "Sede"))).not.toBe("");
    await choose(page, combobox(form, "Cliente"), "Profumeria Bellezza", "Profumeria Bellezza");
    await expect.poll(() => shownValue(combobox(form, "Sede"))).toBe("");
    await expect.poll(() => shownValue(combobox(form, "Agente"))).not.toBe("");
    await expect.poll(() => shownValue(combobox(form, "Metodo di pagamento"))).not.toBe("");
    await expect.poll(() => shownValue(combobox(form, "Porto"))).not.toBe("");
    expect(await field(form, "Sconto cassa").inputValue()).not.toBe("");
    await choose(page, combobox(form, "Sede"), "", "");
    await field(form, "Data ordine").fill(ORDER_DATE);
    await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    await shoot(page, "ordine-da-cliente-insert");
    // Dates, selects and text fields are equally high, so that a row of mixed fields lines up.
    const heights = await Promise.all(
      [field(form, "Data ordine"), combobox(form, "Metodo di pagamento"), field(form, "Sconto cassa")].map(
        (shown) => shown.evaluate((element) => (element as HTMLElement).offsetHeight),
      ),
    );
    expect(new Set(heights).size).toBe(1);
    await tab(form, "Articoli").click();
    const article = form.getByRole("combobox", { name: "Articolo" }).first();
    await article.click();
    await page.getByRole("option").first().click();
    const quantity = form.getByLabel("QTA", { exact: true }).first();
    await quantity.fill("3");
    await page.keyboard.press("Enter");
    const grid = form.locator("table").first();
    const cell = async (title: string): Promise<number> =>
      amountOf((await columnTexts(grid, title))[0] ?? "");
    // Three blisters of the article's pieces, and three times the unit price after the discounts.
    expect(await cell("Blister")).toBeGreaterThan(0);
    expect(await cell("QTA totale")).toBeCloseTo(3 * (await cell("Blister")), 3);
    expect(await cell("Prezzo totale")).toBeCloseTo(3 * (await cell("Prezzo unitario")), 1);
    await shoot(page, "ordine-da-cliente-articoli");
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(1);
    const [order, pendingId] = (await insertCall(0)) as [
      { articles: { vat_id: number; id: unknown }[]; status: number },
      unknown,
    ];
    expect(pendingId).toEqual(NONE);
    expect(order.status).toBe(0);
    expect(order.articles.map((a) => a.vat_id)).toEqual([1]);
    await expect.poll(() => shownCount(page, "Nuovo ordine da cliente")).toBe(0);
    // Listed at once, not yet validated: the newest order first.
    await nameFilter().fill("Profumeria Bellezza");
    await page.keyboard.press("Enter");
    const header = shownTable(section).getByRole("columnheader", { name: "Numero ordine" });
    await header.click();
    const sortedBy = async (): Promise<unknown> => (await lastArguments(suite.peer, LIST))?.[0];
    await expect.poll(sortedBy).not.toEqual({ order_by: 0 });
    if (JSON.stringify(await sortedBy()) !== JSON.stringify({ order_by: 4 })) await header.click();
    await expect.poll(async () => (await lastArguments(suite.peer, LIST))?.[0]).toEqual({ order_by: 4 });
    await expect
      .poll(() => shownTable(section).locator("tbody tr", { hasText: ORDER_DATE }).first().innerText())
      .toContain("Non convalidato");
  });

  it("changes a stored order's status, and shows one read-only", async () => {
    const row = shownTable(section).locator("tbody tr", { hasText: ORDER_DATE }).first();
    await row.getByRole("button", { name: "Modifica" }).click();
    const form = await formWindow(page, "Modifica ordine da cliente");
    await expect.poll(() => shownValue(combobox(form, "Cliente"))).toContain("Profumeria Bellezza");
    await expect.poll(() => shownValue(combobox(form, "Stato"))).toContain("Non convalidato");
    await choose(page, combobox(form, "Stato"), "", "Confermato");
    await expect.poll(() => page.getByRole("option").filter({ visible: true }).count()).toBe(0);
    await shoot(page, "ordine-da-cliente-update");
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, UPDATE)).length).toBe(1);
    const [sent] = ((await calls(suite.peer, UPDATE)).at(0)?.arguments ?? []) as [{ status: number }];
    expect(sent.status).toBe(2);
    await expect.poll(() => shownCount(page, "Modifica ordine da cliente")).toBe(0);
    await expect.poll(() => row.innerText(), { timeout: 15_000 }).toContain("Confermato");

    await row.getByRole("button", { name: "Visualizza" }).click();
    const view = await formWindow(page, "Visualizza ordine da cliente");
    await expect.poll(() => shownValue(combobox(view, "Stato"))).toContain("Confermato");
    expect(await view.getByRole("button", { name: "Salva" }).count()).toBe(0);
    await tab(view, "Articoli").click();
    // The stored line, shown as its article's code and description.
    await expect.poll(() => view.locator("tbody tr", { hasText: " - " }).count()).toBe(1);
    await page.waitForTimeout(300);
    await shoot(page, "ordine-da-cliente-view");
    await page.getByRole("button", { name: "Chiudi Visualizza ordine da cliente" }).click();
    await view.waitFor({ state: "detached" });
    await nameFilter().fill("");
    await page.keyboard.press("Enter");
  });

  it("validates a pending order with its customer, date and line ids", async () => {
    await tab(section, PENDING_TAB).click();
    const pending = shownTable(section);
    await pending.getByRole("button", { name: "Convalida ordine" }).first().click();
    const form = await formWindow(page, "Convalida ordine da cliente");
    await expect.poll(() => shownValue(combobox(form, "Cliente"))).not.toBe("");
    await expect.poll(() => field(form, "Data ordine").inputValue()).not.toBe("");
    // The pending order's customer and date stay as they came.
    expect(await isReadOnly(combobox(form, "Cliente"))).toBe(true);
    expect(await isReadOnly(field(form, "Data ordine"))).toBe(true);
    await expect
      .poll(() => form.getByRole("textbox", { name: "Proposte commerciali" }).inputValue())
      .not.toBe("");
    await shoot(page, "ordine-da-cliente-validate");
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(2);
    const [order, pendingId] = (await insertCall(1)) as [{ articles: { id: unknown }[] }, unknown];
    expect(pendingId).toEqual(some(1));
    expect(order.articles.every((a) => (a.id as { variant: string }).variant === "Some")).toBe(true);
    await expect.poll(() => pending.getByRole("button", { name: "Convalida ordine" }).count()).toBe(11);
    await tab(section, ORDERS_TAB).click();
  });

  it("duplicates an order without line ids", async () => {
    const table = shownTable(section);
    await table.getByRole("button", { name: "Duplica ordine" }).first().click();
    const form = await formWindow(page, "Nuovo ordine da cliente");
    await expect.poll(() => shownValue(combobox(form, "Cliente"))).not.toBe("");
    await tab(form, "Articoli").click();
    await expect.poll(() => form.locator("tbody tr").count()).toBeGreaterThan(1);
    // The source's articles are among the copy's options, so their lines show them.
    await expect
      .poll(() => form.getByRole("combobox", { name: "Articolo" }).first().inputValue())
      .toContain(" - ");
    await page.waitForTimeout(600);
    // Every line keeps its cells under their headers once the commission column shows.
    const grid = form.locator("table").first();
    const headers = await grid.locator("thead th").count();
    const cells = await grid.locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.children.length));
    await shoot(page, "ordine-da-cliente-copy");
    // (A row of one cell spans the table: the grid's spacer.)
    expect(cells.filter((n) => n > 1 && n !== headers)).toEqual([]);
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(3);
    const [order] = (await insertCall(2)) as [{ articles: { id: unknown }[] }];
    expect(order.articles.length).toBeGreaterThan(0);
    expect(order.articles.every((a) => JSON.stringify(a.id) === JSON.stringify(NONE))).toBe(true);
  });

  it("lands the logistics user on the shipments", async () => {
    const other = await openScreenAs(suite.peer, "logistica", "Ordini da cliente");
    try {
      await shoot(other.page, "ordini-da-cliente-logistica");
      await loadedTable(other.section);
      expect(await tab(other.section, "Ordini").count()).toBe(0);
      await expect.poll(() => tab(other.section, "Scarichi").getAttribute("aria-selected")).toBe("true");
      await shoot(other.page, "ordini-da-cliente-scarichi");
      await tab(other.section, "Articoli scaricati").click();
      await shoot(other.page, "ordini-da-cliente-articoli-scaricati");
    } finally {
      await other.app.close();
    }
  });
});

/** An amount or quantity as the grid shows it ("€ 1.234,50", "36,00") as a number. */
const amountOf = (text: string): number =>
  Number(
    text
      .replace(/[^\d,.-]/g, "")
      .replace(/\./g, "")
      .replace(",", "."),
  );

/** What a select shows: an input's value, or the text of a pair select's button. */
const shownValue = (field: Locator): Promise<string> =>
  field.evaluate((el) => (el instanceof HTMLInputElement ? el.value : (el.textContent ?? "")).trim());

const isReadOnly = (input: Locator): Promise<boolean> =>
  input.evaluate(
    (el) =>
      el.hasAttribute("readonly") ||
      el.hasAttribute("disabled") ||
      el.getAttribute("aria-readonly") === "true" ||
      el.getAttribute("aria-disabled") === "true",
  );

const shownTable = (scope: Locator): Locator =>
  scope.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();

async function shownCount(page: Page, title: string): Promise<number> {
  return page.locator(`[role='main'] > .page[role='region'][aria-label^=${JSON.stringify(title)}]`).count();
}
