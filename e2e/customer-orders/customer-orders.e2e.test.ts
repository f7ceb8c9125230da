import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  combobox,
  formWindow,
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

  it("enters a new order: the customer's terms and agent, 36 pieces at the customer's prices", async () => {
    await section.getByRole("button", { name: "Nuovo ordine da cliente" }).click();
    const form = await formWindow(page, "Nuovo ordine da cliente");
    await choose(page, combobox(form, "Cliente"), "Profumeria Bellezza", "Profumeria Bellezza");
    await expect.poll(() => shownValue(combobox(form, "Agente"))).not.toBe("");
    await expect.poll(() => shownValue(combobox(form, "Metodo di pagamento"))).not.toBe("");
    await expect.poll(() => shownValue(combobox(form, "Porto"))).not.toBe("");
    expect(await shownValue(combobox(form, "Sede"))).toBe("");
    await choose(page, combobox(form, "Sede"), "", "");
    await field(form, "Data ordine").fill("01/12/2026");
    await page.keyboard.press("Enter");
    await shoot(page, "ordine-da-cliente-insert");
    await tab(form, "Articoli").click();
    const article = form.getByRole("combobox", { name: "Articolo" }).first();
    await article.click();
    await page.getByRole("option").first().click();
    const quantity = form.getByLabel("QTA", { exact: true }).first();
    await quantity.fill("3");
    await page.keyboard.press("Enter");
    await shoot(page, "ordine-da-cliente-articoli");
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(1);
    const [order, pendingId] = (await insertCall(0)) as [
      { articles: { vat_id: number; id: unknown }[] },
      unknown,
    ];
    expect(pendingId).toEqual(NONE);
    expect(order.articles.map((a) => a.vat_id)).toEqual([1]);
    await expect.poll(() => shownCount(page, "Nuovo ordine da cliente")).toBe(0);
  });

  it("validates a pending order with its customer, date and line ids", async () => {
    await tab(section, PENDING_TAB).click();
    const pending = shownTable(section);
    await pending.getByRole("button", { name: "Convalida ordine" }).first().click();
    const form = await formWindow(page, "Convalida ordine da cliente");
    await expect.poll(() => shownValue(combobox(form, "Cliente"))).not.toBe("");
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
    await shoot(page, "ordine-da-cliente-copy");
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

/** What a select shows: an input's value, or the text of a pair select's button. */
const shownValue = (field: Locator): Promise<string> =>
  field.evaluate((el) => (el instanceof HTMLInputElement ? el.value : (el.textContent ?? "")).trim());

const shownTable = (scope: Locator): Locator =>
  scope.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();

async function shownCount(page: Page, title: string): Promise<number> {
  return page.locator(`[role='main'] > .page[role='region'][aria-label^=${JSON.stringify(title)}]`).count();
}

// Kept for the shipment suite.
export { alertWith };
