import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  combobox,
  expectLastCall,
  formWindow,
  lastArguments,
  NONE,
  openScreenAs,
  some,
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";

const MAIN = "produzione_main_page::";
const ORDERS = `${MAIN}ordini_di_produzione`;
const COMPLETED = `${MAIN}produzioni_concluse`;
const FINISH = "produzione_produzione_in_corso::termina_produzione";
const CORRECT = "produzione_produzione_in_corso::modifica_qta_produzione_conclusa";

// The production section as a planner, an operator and a quality inspector use it, against the
// peer's production store.
describe.skipIf(!peerIsBuilt())("production", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;
  // The lot of the production sent to quality control.
  let sentLot = "";

  beforeAll(async () => {
    suite = await startScreenSuite("pianificatore", ["Produzione"]);
    page = suite.page;
    section = suite.section;
  }, 120_000);
  afterAll(async () => suite?.close());

  const shownTab = (): Locator =>
    section.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();
  // Rows with data (a virtual table leads and ends with spacers).
  const rows = (): Locator =>
    shownTab()
      .locator("tbody tr")
      .filter({ hasText: /L\d{6}/ });
  const rowWith = (text: string): Locator => rows().filter({ hasText: text }).first();
  const button = (scope: Locator, name: string): Locator => scope.getByRole("button", { name, exact: true });
  const popover = (): Locator => page.locator("[role='dialog']").filter({ visible: true }).last();
  const openTab = async (label: string): Promise<void> => {
    await tab(section, label).click();
    // The slide view keeps the other tabs' tables, hidden.
    await page.waitForTimeout(600);
    await expect.poll(() => rows().count(), { timeout: 40_000 }).toBeGreaterThan(0);
  };
  const setQuantity = async (text: string): Promise<void> => {
    const input = popover().getByLabel("Quantità", { exact: true });
    await input.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
  };
  const callArgs = async (path: string): Promise<readonly unknown[] | undefined> =>
    lastArguments(suite.peer, path);

  it("filters the orders by plant and sorts them, moves disabled while sorted", async () => {
    await expect.poll(() => rows().count(), { timeout: 20_000 }).toBeGreaterThan(10);
    await shoot(page, "produzione-ordini");
    const plant = combobox(section, "Impianto");
    await plant.click();
    await page.getByRole("option", { name: "Linea 2", exact: true }).click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 0 }, some(2)]);
    await page.waitForTimeout(1000);
    await expect.poll(() => rows().first().textContent()).toContain("Linea 2");
    // "Tutti" is the list first read, as None: it comes back from the cache.
    await plant.click();
    await page.getByRole("option", { name: "Tutti", exact: true }).click();
    await expect.poll(() => rows().first().textContent()).toContain("Linea 1");
    expect((await calls(suite.peer, ORDERS)).map((c) => c.arguments[1])).toEqual([NONE, some(2)]);
    const code = section.getByRole("columnheader", { name: "Codice" }).filter({ visible: true }).first();
    await code.click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 3 }, NONE]);
    await code.click();
    await expectLastCall(suite.peer, ORDERS, [{ order_by: 4 }, NONE]);
    await expect.poll(() => button(rows().nth(3), "Sposta su").isDisabled()).toBe(true);
    expect(await button(rows().nth(3), "Sposta giù").isDisabled()).toBe(true);
    await code.click();
    await expect.poll(() => button(rows().nth(3), "Sposta su").isDisabled()).toBe(false);
    expect(await button(rows().first(), "Sposta su").isDisabled()).toBe(true);
  });

  it("splits an order of 100 into 60 and 40, moves one down, edits a note and deletes one", async () => {
    const first = rows().first();
    const lot = (await first.locator("td").nth(3).textContent())?.trim() ?? "";
    await button(first, "Dividi ordine di produzione").click();
    await setQuantity("40");
    await shoot(page, "produzione-dividi");
    await button(popover(), "Dividi").click();
    await expect.poll(() => rows().nth(1).textContent()).toContain(`${lot}/`);
    expect(await rows().first().textContent()).toContain("60");
    expect(await rows().nth(1).textContent()).toContain("40");

    await button(rows().first(), "Sposta giù").click();
    await expect.poll(() => rows().nth(1).textContent()).toContain(lot);
    expect((await callArgs(`${MAIN}move_ordine_di_produzione`))?.[1]).toBe(false);

    await button(rows().first(), "Modifica note").click();
    const area = popover().locator("textarea");
    await area.fill("Controllare le etichette\nprima di partire");
    await button(popover(), "Salva").click();
    await expect.poll(() => rows().first().textContent()).toContain("Controllare le etichette");

    const count = Number((await calls(suite.peer, ORDERS)).length);
    const victim = (await rows().nth(2).locator("td").nth(3).textContent())?.trim() ?? "";
    await button(rows().nth(2), "Elimina ordine di produzione").click();
    await button(popover(), "Elimina").click();
    await expect.poll(async () => (await calls(suite.peer, ORDERS)).length).toBeGreaterThan(count);
    await expect.poll(() => rowWith(victim).count()).toBe(0);
  });

  it("finishes a production with 95 and sends one to quality control", async () => {
    await openTab("Produzioni in corso");
    await expect.poll(() => rows().count()).toBeGreaterThan(3);
    await shoot(page, "produzione-in-corso");
    const plain = rows()
      .filter({ has: page.getByRole("button", { name: "Termina produzione" }) })
      .first();
    await button(plain, "Termina produzione").click();
    await setQuantity("95");
    await button(popover(), "Termina").click();
    await expect.poll(async () => (await callArgs(FINISH))?.[1]).toBeDefined();
    const finished = await callArgs(FINISH);
    expect(JSON.stringify(finished?.[1])).toContain("95000");
    await expect.poll(() => rows().count()).toBe(5);

    const controlled = rows()
      .filter({ has: page.getByRole("button", { name: "Invia al controllo qualità" }) })
      .first();
    sentLot = /L\d{6}/.exec((await controlled.textContent()) ?? "")?.[0] ?? "";
    await button(controlled, "Invia al controllo qualità").click();
    expect(await popover().textContent()).toContain("Invia al controllo qualità");
    await button(popover(), "Invia").click();
    await expect.poll(() => rows().count()).toBe(4);
  });

  it("ends a control positively and shows the completed production", async () => {
    await openTab("Controllo qualità finale in corso");
    await expect.poll(() => rows().count()).toBe(5);
    await shoot(page, "produzione-controllo");
    const lot = sentLot;
    const row = rowWith(lot);
    await button(row, "Controllo qualità").click();
    const sheet = await formWindow(page, "Controllo qualità");
    await expect.poll(() => sheet.getByLabel("Valore").count()).toBeGreaterThan(0);
    const values = sheet.getByLabel("Valore");
    for (let i = 0; i < (await values.count()); i++) await values.nth(i).fill(`misura ${i + 1}`);
    await shoot(page, "controllo-qualita");
    await button(sheet, "Termina con esito positivo").click();
    await expect.poll(() => sheet.isVisible()).toBe(false);
    const sent = await callArgs("produzione_controllo_qualita::esito_positivo");
    expect(JSON.parse(String(sent?.[1]))[0][2]).toBe("misura 1");

    await openTab("Produzioni effettuate");
    const lotField = section.getByLabel("Lotto", { exact: true }).filter({ visible: true }).first();
    await lotField.fill(lot.toLowerCase());
    await page.keyboard.press("Enter");
    await expectLastCall(suite.peer, COMPLETED, [
      { order_by: 0 },
      NONE,
      NONE,
      NONE,
      NONE,
      some(lot.toLowerCase()),
    ]);
    await expect.poll(() => rows().count()).toBe(1);
    await shoot(page, "produzione-effettuate");
    await button(rows().first(), "Visualizza").click();
    const details = await formWindow(page, "Produzione effettuata");
    await expect.poll(() => details.textContent()).toContain(lot);
    await shoot(page, "produzione-effettuata");
    await page
      .getByRole("button", { name: "Chiudi" })
      .filter({ visible: true })
      .first()
      .click()
      .catch(() => undefined);
  });

  it("corrects a completed quantity and exports the filtered list with the stream's arguments", async () => {
    await tab(section, "Produzioni effettuate").click();
    await expect.poll(() => rows().count()).toBe(1);
    await button(rows().first(), "Modifica produzione").click();
    await setQuantity("12");
    await button(popover(), "Salva").click();
    await expect.poll(async () => JSON.stringify((await callArgs(CORRECT))?.[1])).toContain("12000");
    await expect.poll(() => rows().first().textContent()).toContain("12,00");

    await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = page.waitForEvent("download");
    await section.getByRole("button", { name: "Esporta" }).filter({ visible: true }).first().click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    expect((await download).suggestedFilename()).toBe("produzioni-concluse.xlsx");
    const shown = await callArgs(COMPLETED);
    await expect.poll(async () => (await exports(suite.peer)).at(-1)?.path).toBe(`${COMPLETED}_export`);
    const exported = await callArgs(`${COMPLETED}_export`);
    expect(exported?.slice(1, 6)).toEqual(shown?.slice(1, 6));
  });

  it("shows an operator no move or notes column, with the notes still editable", async () => {
    const operator = await openScreenAs(suite.peer, "operatore", "Produzione");
    try {
      // Header texts without the sort icon's name.
      const headers = async (): Promise<string[]> =>
        (await operator.section.locator("thead th").filter({ visible: true }).allTextContents()).map((h) =>
          h.replace(/arrow_\w+/g, "").trim(),
        );
      await expect.poll(headers).toContain("Codice");
      expect(await headers()).not.toContain("Note");
      const first = operator.section
        .locator("tbody tr")
        .filter({ hasText: /L\d{6}/ })
        .first();
      expect(await first.getByRole("button", { name: "Sposta su" }).count()).toBe(0);
      expect(await first.getByRole("button", { name: "Modifica note" }).count()).toBe(1);
    } finally {
      await operator.app.close();
    }
  });
});
