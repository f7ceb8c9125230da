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
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";
import { choose } from "../registries/support";

const INSERT = "ordini_da_cliente_scarico::insert_scarico";

const saveButton = (page: Page): Locator =>
  page.getByRole("button", { name: "Salva" }).filter({ visible: true });
const field = (scope: Locator, label: string): Locator =>
  scope.getByLabel(new RegExp(`^${label}( \\*)?$`)).first();
const shownTable = (scope: Locator): Locator =>
  scope.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();
const shownValue = (cell: Locator): Promise<string> => cell.innerText();

// Shipping a customer order as the administrator: part of it, then the rest, then too much.
describe.skipIf(!peerIsBuilt())("customer shipments", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;

  beforeAll(async () => {
    suite = await startScreenSuite("admin", ["Ordini da cliente"]);
    page = suite.page;
    section = suite.section;
  });
  afterAll(async () => {
    await suite?.close();
  });

  // Opens "Scarica ordine" on the first order still to ship ("Confermato" and the like sort before).
  async function openShipment(number: string): Promise<Locator> {
    const table = shownTable(section);
    const row = table
      .locator("tbody tr")
      .filter({ has: page.locator(`td:first-child:text-is("${number}")`) });
    await row.getByRole("button", { name: "Scarica ordine" }).click();
    return formWindow(page, "Scarico ordine da cliente");
  }

  async function fillHeader(form: Locator): Promise<void> {
    await field(form, "Data scarico").fill("10/12/2026");
    await page.keyboard.press("Enter");
    await choose(page, combobox(form, "Ubicazione"), "", "");
    await choose(page, combobox(form, "Tipo documento"), "", "DDT");
    await field(form, "Data documento").fill("10/12/2026");
    await page.keyboard.press("Enter");
  }

  it("ships part of an order, then the rest, and refuses more than remains", async () => {
    const table = await loadedTable(section);
    // An order of the demo with nothing shipped yet.
    const waiting = table.locator("tbody tr").filter({ hasText: "Non convalidato" }).first();
    await table.getByRole("columnheader", { name: "Stato" }).click();
    await shoot(page, "ordini-da-cliente-per-stato");
    await waiting.waitFor();
    const number = (await waiting.locator("td").first().innerText()).trim();
    // The order alone in the list, wherever its status sorts it.
    await section.getByLabel("Numero ordine", { exact: true }).fill(number);
    await page.keyboard.press("Enter");
    await expect
      .poll(() => shownTable(section).getByRole("button", { name: "Scarica ordine" }).count())
      .toBe(1);
    const form = await openShipment(number);
    await expect
      .poll(() => form.getByRole("button", { name: "Scarica quantità rimanente" }).count())
      .toBeGreaterThan(0);
    await fillHeader(form);
    await form.getByRole("button", { name: "Scarica quantità rimanente" }).first().click();
    await expect.poll(() => form.getByRole("button", { name: "Azzera quantità" }).count()).toBe(1);
    await shoot(page, "scarico-insert");
    const lines = await form
      .getByRole("button", { name: /Scarica quantità rimanente|Azzera quantità/ })
      .count();
    await saveButton(page).click();
    await expect.poll(async () => (await calls(suite.peer, INSERT)).length).toBe(1);
    const [input] = ((await calls(suite.peer, INSERT)).at(0)?.arguments ?? []) as [{ articles: unknown[] }];
    expect(input.articles.length).toBe(lines);
    const row = () =>
      shownTable(section)
        .locator("tbody tr")
        .filter({ has: page.locator(`td:first-child:text-is("${number}")`) });
    await expect
      .poll(() => shownValue(row()), { timeout: 15_000 })
      .toContain(lines > 1 ? "In consegna" : "Evaso");

    if (lines > 1) {
      const rest = await openShipment(number);
      await expect
        .poll(() => rest.getByRole("button", { name: "Scarica quantità rimanente" }).count())
        .toBe(lines - 1);
      await fillHeader(rest);
      const quantity = rest.getByLabel("QTA", { exact: true }).first();
      await quantity.fill("99999");
      await page.keyboard.press("Enter");
      await saveButton(page).click();
      await alertWith(page, "Quantità superiore alla quantità da evadere.").waitFor();
      await shoot(page, "scarico-troppo");
      await quantity.fill("0");
      await page.keyboard.press("Enter");
      // Each click turns its button into "Azzera quantità".
      const remaining = rest.getByRole("button", { name: "Scarica quantità rimanente" });
      for (let left = await remaining.count(); left > 0; left = await remaining.count())
        await remaining.first().click();
      await saveButton(page).click();
      await expect.poll(() => shownValue(row()), { timeout: 15_000 }).toContain("Evaso");
    }
    await shoot(page, "ordini-da-cliente-ordini-evaso");
  });

  it("lists the shipment and shows it read-only", async () => {
    await tab(section, "Scarichi").click();
    const table = shownTable(section);
    await table.getByRole("columnheader", { name: "Data scarico" }).click();
    await table.getByRole("columnheader", { name: "Data scarico" }).click();
    await shoot(page, "ordini-da-cliente-scarichi-admin");
    await table.getByRole("button", { name: "Visualizza" }).first().click();
    const form = await formWindow(page, "Visualizza scarico ordine da cliente");
    await expect.poll(() => form.locator("tbody tr").count()).toBeGreaterThan(0);
    expect(await form.getByRole("button", { name: "Azzera quantità" }).count()).toBe(0);
    await shoot(page, "scarico-view");
  });
});
