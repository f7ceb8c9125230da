import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt } from "../peer/peerHarness";
import {
  alertWith,
  columnTexts,
  combobox,
  expectLastCall,
  formWindow,
  lastArguments,
  loadedTable,
  NONE,
  shotName,
  some,
  startScreenSuite,
  tab,
} from "../support/screen-suite";
import { closeLeftOpen, packed, SAVE_INVALID, saveButton as save, search, typeDate } from "./support";

const ORDERS = "ordini_a_fornitore_main_page::get_ordini";
const PROPOSALS = "ordini_a_fornitore_main_page::get_ordini_automatici";
const PROPOSAL = "ordini_a_fornitore_form::get_ordine_automatico";
const INSERT = "ordini_a_fornitore_form::insert_ordine_a_fornitore";
const DELETE = "ordini_a_fornitore_main_page::delete_ordine";
const OPEN_RANGE = { from: NONE, to: NONE };

/** A money text as shown ("€ 1.234,56"). */
const money = (text: string): number => Number(text.replace(/[€\s.]/g, "").replace(",", "."));

// The orders to suppliers as the purchasing office works with them, against the peer's order store.
describe.skipIf(!peerIsBuilt())("supplier orders", () => {
  let suite: Awaited<ReturnType<typeof startScreenSuite>>;
  beforeAll(async () => {
    suite = await startScreenSuite("acquisti", ["Ordini a fornitore"]);
  });
  afterEach(async () => {
    await closeLeftOpen(suite.page);
  });
  afterAll(async () => {
    await suite?.close();
  });
  const saveButton = (): Locator => save(suite.page);

  it("lists the open orders first and cycles the fulfilled filter through all, fulfilled and open", async () => {
    const table = await loadedTable(suite.section);
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 0 }, some(false), "", OPEN_RANGE]);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(3);
    await shoot(suite.page, "ordini-a-fornitore-ordini");
    const fulfilled = suite.section.getByLabel("Evaso", { exact: true });
    await fulfilled.click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 0 }, NONE, "", OPEN_RANGE]);
    await fulfilled.click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 0 }, some(true), "", OPEN_RANGE]);
    await expect
      .poll(
        async () =>
          (await columnTexts(table, "Data arrivo totale")).filter((t) => /\d\d\/\d\d\/\d{4}/.test(t)).length,
      )
      .toBeGreaterThan(0);
    // Back to the open orders, which the cache still holds; sorting asks anew.
    await fulfilled.click();
    await suite.section.getByRole("columnheader", { name: "Numero ordine" }).first().click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 3 }, some(false), "", OPEN_RANGE]);
  });

  it("shows the ordered articles and the proposals", async () => {
    for (const label of ["Articoli ordinati", "Ordini automatici"]) {
      await tab(suite.section, label).click();
      await suite.page.waitForTimeout(800);
      await shoot(suite.page, `ordini-a-fornitore-${shotName(label)}`);
    }
    await expect.poll(async () => (await lastArguments(suite.peer, PROPOSALS)) !== undefined).toBe(true);
  });

  it("orders a proposal once it has an order date, and the proposal is gone", async () => {
    await tab(suite.section, "Ordini automatici").click();
    const send = suite.page.getByRole("button", { name: "Nuovo ordine a fornitore" });
    const row = suite.section.locator("tbody tr").filter({ has: send }).first();
    await row.waitFor();
    const supplier = (await row.locator("td").first().innerText()).trim();
    const amount = money(await row.locator("td").nth(2).innerText());
    // What the supplier's open orders cost before.
    const totals = await suite.peer.control("table-totals", {
      path: ORDERS,
      arguments: [{ order_by: 0 }, some(false), supplier, OPEN_RANGE],
    });
    const before = Number((totals["sums"] as Record<string, unknown>)["cost"]);
    await row.getByRole("button", { name: "Nuovo ordine a fornitore" }).click();
    const form = await formWindow(suite.page, "Nuovo ordine a fornitore");
    await expect.poll(async () => (await lastArguments(suite.peer, PROPOSAL)) !== undefined).toBe(true);
    // The proposal's lines and the trailing empty line; no dates and no confirmation date field.
    await expect.poll(() => form.locator("tbody tr").count()).toBeGreaterThan(1);
    const orderDate = form.getByLabel("Data ordine");
    await expect.poll(() => orderDate.inputValue()).toBe("");
    expect(await form.getByLabel("Data conferma ordine").count()).toBe(0);
    await shoot(suite.page, "ordine-a-fornitore-insert");
    await saveButton().click();
    await alertWith(suite.page, SAVE_INVALID).waitFor();
    expect(await calls(suite.peer, INSERT)).toHaveLength(0);
    await typeDate(suite.page, orderDate, "16122026");
    await saveButton().click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(1);
    const sent = (await lastArguments(suite.peer, INSERT))?.[0] as {
      order_date: number;
      confirmation_date: number;
      expected_delivery_date: number;
      articles: unknown[];
    };
    expect(sent.order_date).toBe(packed(2026, 12, 16));
    expect(sent.confirmation_date).toBe(0);
    expect(sent.expected_delivery_date).toBe(0);
    expect(sent.articles.length).toBeGreaterThan(0);
    await form.waitFor({ state: "detached" });
    // The ordered quantities now cover the supplier's shortfall.
    await expect.poll(() => suite.section.locator("tbody tr").filter({ hasText: supplier }).count()).toBe(0);
    // The first tab was left sorted by number ascending: descending puts the new order first.
    await tab(suite.section, "Ordini").click();
    await suite.section.getByRole("columnheader", { name: "Numero ordine" }).first().click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 4 }, some(false), "", OPEN_RANGE]);
    await expect
      .poll(() => suite.section.locator("tbody tr").filter({ hasText: supplier }).count())
      .toBeGreaterThan(0);
    // Its total is the proposal's amount, added to the supplier's open orders.
    const filter = suite.section.getByLabel("Fornitore", { exact: true }).filter({ visible: true });
    await filter.fill(supplier);
    await filter.press("Enter");
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 4 }, some(false), supplier, OPEN_RANGE]);
    const cost = suite.section
      .getByText("Totale costo:", { exact: true })
      .filter({ visible: true })
      .locator("xpath=following-sibling::span[1]");
    await expect.poll(async () => money(await cost.innerText())).toBeCloseTo(before + amount, 1);
    await filter.fill("");
    await filter.press("Enter");
    // Every supplier's again (the list the cache still holds).
    await expect
      .poll(() => suite.section.locator("tbody tr").filter({ hasNotText: supplier }).count())
      .toBeGreaterThan(0);
  });

  it("takes a chosen article's cost from the supplier's list and totals the line", async () => {
    await suite.page.getByRole("button", { name: "Nuovo ordine a fornitore" }).first().click();
    const form = await formWindow(suite.page, "Nuovo ordine a fornitore");
    await search(suite.page, combobox(form, "Fornitore"), "Laboratori Vitaminici");
    await search(suite.page, combobox(form, "Articolo"), "VIT");
    const cost = form.getByRole("textbox", { name: "Costo unitario imponibile" }).first();
    await expect.poll(() => cost.inputValue()).toMatch(/€ \d/);
    const quantity = form.getByRole("textbox", { name: "QTA" }).first();
    await quantity.fill("2,5");
    await quantity.press("Enter");
    await cost.fill("4");
    await cost.press("Enter");
    await suite.page.keyboard.press("Escape");
    await expect.poll(() => form.locator("tbody tr").first().innerText()).toContain("€ 10,00");
    await shoot(suite.page, "ordine-a-fornitore-righe");
    await typeDate(suite.page, form.getByLabel("Data ordine"), "16122026");
    await saveButton().click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(2);
    const sent = (await lastArguments(suite.peer, INSERT))?.[0] as {
      articles: { quantity: string | number; taxable_unit_cost: number }[];
    };
    expect(sent.articles).toHaveLength(1);
    expect(sent.articles[0]?.taxable_unit_cost).toBe(4);
    await form.waitFor({ state: "detached" });
  });

  it("shows a refused delete in a danger notification and keeps the order", async () => {
    await suite.peer.control("fail", { path: DELETE, message: "Eliminazione rifiutata per prova." });
    const row = suite.section
      .locator("tbody tr")
      .filter({ has: suite.page.getByRole("button", { name: "Elimina ordine" }) })
      .first();
    await row.getByRole("button", { name: "Elimina ordine" }).click();
    await suite.page.getByText("Sei sicuro di voler eliminare questo ordine?").waitFor();
    await suite.page.getByRole("button", { name: "Elimina", exact: true }).click();
    await alertWith(suite.page, "Eliminazione rifiutata per prova.").waitFor();
    await shoot(suite.page, "ordini-a-fornitore-eliminazione-rifiutata");
    expect(await calls(suite.peer, DELETE)).toHaveLength(1);
  });

  it("opens a stored order to view with its lines", async () => {
    await suite.section.getByRole("button", { name: "Visualizza" }).first().click();
    const form = await formWindow(suite.page, "Visualizza ordine a fornitore");
    await expect.poll(() => form.locator("tbody tr").count()).toBeGreaterThan(0);
    await suite.page.waitForTimeout(500);
    await shoot(suite.page, "ordine-a-fornitore-view");
    await suite.page.getByRole("button", { name: "Chiudi Visualizza ordine a fornitore" }).click();
    await form.waitFor({ state: "detached" });
  });

  it("opens a stored order to change, with its confirmation date", async () => {
    await suite.section.getByRole("button", { name: "Modifica" }).first().click();
    const form = await formWindow(suite.page, "Modifica ordine a fornitore");
    await expect.poll(() => form.locator("tbody tr").count()).toBeGreaterThan(1);
    await form.getByLabel("Data conferma ordine").waitFor();
    await suite.page.waitForTimeout(500);
    await shoot(suite.page, "ordine-a-fornitore-update");
    await suite.page.getByRole("button", { name: "Chiudi Modifica ordine a fornitore" }).click();
    await form.waitFor({ state: "detached" });
  });
});
