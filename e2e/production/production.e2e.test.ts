import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { openStockWindow, quantityOf, type StockWindow } from "../support/stock-window";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  columnTexts,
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
const NEGATIVE = "produzione_controllo_qualita::esito_negativo";
const STOCK = "articoli_main_page::get_giacenze";
const DELETE = "produzione_ordine_di_produzine::elimina_ordine_di_produzione";
const BROADCAST_TIMEOUT = "Timed out waiting for the server cache invalidation broadcast";
const STATE_CHANGED = "La produzione non è più in questo stato.";

// The production section as a planner, an operator and a quality inspector use it, against the
// peer's production store.
describe.skipIf(!peerIsBuilt())("production", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;
  // The production sent to quality control: its lot, product and quantity.
  let sent = { lot: "", code: "", quantity: 0 };
  // "Giacenze" in a second window, as the administrator.
  let stock: StockWindow | undefined;

  beforeAll(async () => {
    suite = await startScreenSuite("pianificatore", ["Produzione"]);
    page = suite.page;
    section = suite.section;
  }, 120_000);
  afterAll(async () => {
    await stock?.close();
    await suite?.close();
  });
  afterEach(async () => {
    // A delay a failed case left unused would hold a later delete.
    await suite?.peer.control("delay", { path: DELETE, ms: 0 });
    await page?.keyboard.press("Escape");
  });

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
  /** A row's cell in the column titled `title` of the shown list. */
  const cell = async (row: Locator, title: string): Promise<string> => {
    const headers = await shownTab().locator("thead th").allInnerTexts();
    const index = headers.findIndex((h) => h.split("\n")[0]?.trim() === title);
    return (await row.locator("td").nth(index).innerText()).trim();
  };
  /** Closes the window shown on the planner's page, if one is. */
  const closeWindow = async (): Promise<void> =>
    page
      .getByRole("button", { name: "Chiudi" })
      .filter({ visible: true })
      .first()
      .click()
      .catch(() => undefined);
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

  it("counts and sums every list as the peer does for the arguments it streamed", async () => {
    const shownMetric = (text: string): Locator =>
      section.getByText(text, { exact: true }).filter({ visible: true });
    const lists = [
      ["Ordini di produzione", ORDERS],
      ["Produzioni in corso", `${MAIN}produzioni_in_corso`],
      ["Controllo qualità finale in corso", `${MAIN}controllo_qualita_in_corso`],
      ["Produzioni effettuate", COMPLETED],
    ] as const;
    for (const [label, path] of [...lists.slice(1), lists[0]]) {
      await openTab(label);
      const args = await callArgs(path);
      const totals = await suite.peer.control("table-totals", { path, arguments: args });
      const sum = Number(BigInt(String((totals.sums as Record<string, string>)["quantity"]))) / 1000;
      const count = shownMetric("righe").first().locator("xpath=preceding-sibling::span[1]");
      await expect
        .poll(async () => quantityOf(await count.innerText()), { timeout: 20_000 })
        .toBe(totals.count);
      // One "Totale QTA" per unit: together they are the list's whole quantity.
      const perUnit = async (): Promise<number> => {
        const values = await shownMetric("Totale QTA:")
          .locator("xpath=following-sibling::span[1]")
          .allInnerTexts();
        return values.reduce((total, text) => total + quantityOf(text), 0);
      };
      await expect.poll(perUnit, { timeout: 20_000 }).toBeCloseTo(sum, 2);
    }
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

  it("presents a delete whose announcement misses 15 s once, the order leaving when the peer gets to it", async () => {
    const toasts = (): Locator => page.getByRole("alert").filter({ hasText: BROADCAST_TIMEOUT });
    // The peer holds the delete past the client's wait for its announcement, as a server that is slow.
    await suite.peer.control("delay", { path: DELETE, ms: 17_000 });
    const victim = await cell(rows().nth(1), "Lotto");
    const deletes = (await calls(suite.peer, DELETE)).length;
    const started = Date.now();
    await button(rows().nth(1), "Elimina ordine di produzione").click();
    await button(popover(), "Elimina").click();
    await expect.poll(() => toasts().count(), { timeout: 25_000 }).toBe(1);
    expect(Date.now() - started).toBeGreaterThanOrEqual(14_500);
    await shoot(page, "produzione-elimina-scaduta");
    // The peer applies the delete after all: its announcement refreshes the list, with no second toast.
    // A split lot's rest contains its lot: compare whole cells.
    const lots = async (): Promise<string[]> => (await columnTexts(shownTab(), "Lotto")).map((t) => t.trim());
    await expect.poll(lots, { timeout: 20_000 }).not.toContain(victim);
    expect(await calls(suite.peer, DELETE)).toHaveLength(deletes + 1);
    expect(await toasts().count()).toBeLessThanOrEqual(1);
  });

  it("refuses a move past the end of a plant's queue and a split of the whole, changing nothing", async () => {
    // Under "Tutti" the last order of "Linea 1" is followed by the first of "Linea 2".
    await expect.poll(() => rows().filter({ hasText: "Linea 2" }).count()).toBeGreaterThan(0);
    const last = rows().filter({ hasText: "Linea 1" }).last();
    const lot = await cell(last, "Lotto");
    const moves = (await calls(suite.peer, `${MAIN}move_ordine_di_produzione`)).length;
    await button(last, "Sposta giù").click();
    await expect
      .poll(() => alertWith(page, "L'ordine è già l'ultimo della coda dell'impianto.").isVisible())
      .toBe(true);
    expect((await calls(suite.peer, `${MAIN}move_ordine_di_produzione`)).length).toBe(moves + 1);
    expect(await cell(rows().filter({ hasText: "Linea 1" }).last(), "Lotto")).toBe(lot);

    const first = rows().first();
    const quantity = await cell(first, "QTA");
    const count = await rows().count();
    await button(first, "Dividi ordine di produzione").click();
    // The popover starts from the order's whole quantity.
    await button(popover(), "Dividi").click();
    await expect
      .poll(() =>
        alertWith(
          page,
          "La quantità deve essere maggiore di zero e minore di quella dell'ordine.",
        ).isVisible(),
      )
      .toBe(true);
    await shoot(page, "produzione-dividi-rifiutato");
    expect(await cell(rows().first(), "QTA")).toBe(quantity);
    expect(await rows().count()).toBe(count);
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
    sent = {
      lot: await cell(controlled, "Lotto"),
      code: await cell(controlled, "Codice"),
      quantity: quantityOf(await cell(controlled, "QTA")),
    };
    await button(controlled, "Invia al controllo qualità").click();
    expect(await popover().textContent()).toContain("Invia al controllo qualità");
    await button(popover(), "Invia").click();
    await expect.poll(() => rows().count()).toBe(4);
  });

  it("ends a control positively and shows the completed production", async () => {
    await openTab("Controllo qualità finale in corso");
    await expect.poll(() => rows().count()).toBe(5);
    await shoot(page, "produzione-controllo");
    const lot = sent.lot;
    stock = await openStockWindow(suite.peer, "admin");
    const before = await stock.show(sent.code);
    const row = rowWith(lot);
    await button(row, "Controllo qualità").click();
    const sheet = await formWindow(page, "Controllo qualità");
    await expect.poll(() => sheet.getByLabel("Valore").count()).toBeGreaterThan(0);
    const values = sheet.getByLabel("Valore");
    for (let i = 0; i < (await values.count()); i++) await values.nth(i).fill(`misura ${i + 1}`);
    await shoot(page, "controllo-qualita");
    await button(sheet, "Termina con esito positivo").click();
    await expect.poll(() => sheet.isVisible()).toBe(false);
    const outcome = await callArgs("produzione_controllo_qualita::esito_positivo");
    expect(JSON.parse(String(outcome?.[1]))[0][2]).toBe("misura 1");
    // The product entered the plant's location: its stock rose by the quantity controlled.
    await expect.poll(() => stock?.quantity(sent.code), { timeout: 30_000 }).toBe(before + sent.quantity);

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
    await closeWindow();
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

  it("ends a control negatively as the quality inspector, leaving the product's stock and refusing the planner's late outcome", async () => {
    const inspector = await openScreenAs(suite.peer, "qualita", "Produzione");
    try {
      await tab(inspector.section, "Controllo qualità finale in corso").click();
      const control = inspector.section
        .locator("tbody tr")
        .filter({ visible: true, has: inspector.page.getByRole("button", { name: "Controllo qualità" }) });
      await expect.poll(() => control.count(), { timeout: 40_000 }).toBeGreaterThan(0);
      // The inspector may only control: no notes, no other action.
      expect(await inspector.section.getByRole("button", { name: "Modifica note" }).count()).toBe(0);
      const row = control.first();
      const texts = await row.locator("td").allInnerTexts();
      const code = /PF[A-Z]\d+/.exec(texts.join(" "))?.[0] ?? "";
      const lot = /L\d{6}/.exec(texts.join(" "))?.[0] ?? "";
      const before = (await stock?.show(code)) ?? Number.NaN;
      const reads = (await calls(suite.peer, STOCK)).length;
      // The planner opens the same control meanwhile, to end it after the inspector did.
      await openTab("Controllo qualità finale in corso");
      await button(rowWith(lot), "Controllo qualità").click();
      const late = await formWindow(page, "Controllo qualità");
      await expect
        .poll(() => late.getByRole("button", { name: "Termina con esito positivo" }).isEnabled())
        .toBe(true);
      await late.getByLabel("Valore").first().fill("in ritardo");
      await button(row, "Controllo qualità").click();
      const sheet = await formWindow(inspector.page, "Controllo qualità");
      await expect
        .poll(() => sheet.getByRole("button", { name: "Termina con esito negativo" }).isEnabled())
        .toBe(true);
      // The outcome buttons do not wait for the parameters: their fields do.
      const values = sheet.getByLabel("Valore");
      await expect.poll(() => values.count()).toBeGreaterThan(0);
      for (let i = 0; i < (await values.count()); i++) await values.nth(i).fill(`fuori ${i + 1}`);
      await button(sheet, "Termina con esito negativo").click();
      await expect.poll(() => sheet.isVisible()).toBe(false);
      const args = await lastArguments(suite.peer, NEGATIVE);
      const triples = JSON.parse(String(args?.[1])) as string[][];
      expect(triples.map((t) => t[2])).toEqual(triples.map((_, i) => `fuori ${i + 1}`));
      expect(args?.[2]).toEqual([]);
      await expect.poll(() => inspector.section.locator("tbody tr", { hasText: lot }).count()).toBe(0);
      // The bill's consumption moved stock, so the stock list was read again: the product did not enter.
      await expect
        .poll(async () => (await calls(suite.peer, STOCK)).length, { timeout: 30_000 })
        .toBeGreaterThan(reads);
      expect(await stock?.quantity(code)).toBe(before);

      // The planner's list followed the inspector's outcome; the window still open is refused, as filled.
      await expect.poll(() => rowWith(lot).count(), { timeout: 20_000 }).toBe(0);
      await button(late, "Termina con esito positivo").click();
      await expect.poll(() => alertWith(page, STATE_CHANGED).isVisible(), { timeout: 15_000 }).toBe(true);
      await shoot(page, "controllo-qualita-stato-cambiato");
      expect(await late.isVisible()).toBe(true);
      expect(await late.getByLabel("Valore").first().inputValue()).toBe("in ritardo");
      expect(await stock?.quantity(code)).toBe(before);
    } finally {
      await inspector.app.close();
      await closeWindow();
    }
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
      await first.getByRole("button", { name: "Modifica note" }).waitFor({ timeout: 30_000 });
      expect(await first.getByRole("button", { name: "Sposta su" }).count()).toBe(0);
      expect(await first.getByRole("button", { name: "Modifica note" }).count()).toBe(1);
    } finally {
      await operator.app.close();
    }
  });
});
