import { readFile } from "node:fs/promises";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import {
  chooseArticle,
  combobox,
  expectLastCall,
  formWindow,
  lastArguments,
  loadedTable,
  openScreenAs,
  sha256,
  tab,
  type ScreenPage,
} from "../support/screen-suite";
import { closeLeftOpen, packed, pick, saveButton, search, typeDate } from "./support";

const INSERT = "ordini_a_fornitore_carico::insert_carico";
const UPDATE = "ordini_a_fornitore_carico::update_carico";
const OPEN_LINES = "ordini_a_fornitore_carico::get_articoli_in_ordine";
const DELETE = "ordini_a_fornitore_carico::delete_carico";
const RECEIPTS = "ordini_a_fornitore_main_page::get_carichi";
const NONE = { variant: "None" } as const;
const SUPPLIER = "Laboratori Vitaminici Riuniti";
const DOCUMENT = "DDT E2E 1";

interface SentLine {
  received_quantity: number | string;
  remaining_quantity: number | string;
  code: string;
  fulfilled: boolean;
}

// Goods received against the orders, as the receiving desk records them: the purchasing office first
// orders 10 of one article and 5 of another.
describe.skipIf(!peerIsBuilt())("supplier receipts", () => {
  let peer: RunningPeer;
  let desk: ScreenPage;
  // The same user's stock list, in an application of its own, filtered on the first article.
  let stock: ScreenPage;
  let stockBefore = Number.NaN;
  const codes: string[] = [];

  // The purchasing office, which placed the order and sees it fulfilled.
  let office: ScreenPage;

  beforeAll(async () => {
    peer = await startPeer();
    office = await openScreenAs(peer, "acquisti", "Ordini a fornitore");
    await office.page.getByRole("button", { name: "Nuovo ordine a fornitore" }).first().click();
    const form = await formWindow(office.page, "Nuovo ordine a fornitore");
    await search(office.page, combobox(form, "Fornitore"), SUPPLIER);
    for (const [index, quantity] of ["10", "5"].entries()) {
      await search(
        office.page,
        form.getByRole("combobox", { name: "Articolo", exact: true }).nth(index),
        index === 0 ? "VIT00004" : "VIT00005",
      );
      const input = form.getByRole("textbox", { name: "QTA" }).nth(index);
      await input.fill(quantity);
      await input.press("Enter");
      await office.page.keyboard.press("Escape");
    }
    await typeDate(office.page, form.getByLabel("Data ordine"), "10122026");
    await saveButton(office.page).click();
    await form.waitFor({ state: "detached" });
    codes.push("VIT00004", "VIT00005");
    desk = await openScreenAs(peer, "ricevimento", "Ordini a fornitore");
    stock = await openScreenAs(peer, "ricevimento", "Articoli");
    await tab(stock.section, "Giacenze").click();
    // Once the stock tab has slid in, its filter and its row are the only ones shown.
    await stock.section.getByRole("columnheader", { name: "Scorta minima" }).first().waitFor();
    await stock.page.waitForTimeout(600);
    const article = stock.section
      .getByRole("combobox", { name: "Articolo", exact: true })
      .filter({ visible: true })
      .first();
    await chooseArticle(stock.page, article, codes[0] ?? "");
    for (let tries = 0; tries < 50 && !Number.isFinite(stockBefore); tries++) {
      stockBefore = await stockOf(codes[0] ?? "");
      if (!Number.isFinite(stockBefore)) await stock.page.waitForTimeout(200);
    }
  });
  afterEach(async () => {
    for (const screen of [desk, office, stock]) if (screen) await closeLeftOpen(screen.page);
  });
  afterAll(async () => {
    await office?.app.close();
    await stock?.app.close();
    await desk?.app.close();
    await peer?.stop();
  });

  /** The article's "QTA" in the "Giacenze" tab, once its row is shown. */
  async function stockOf(code: string): Promise<number> {
    const row = stock.section.locator("tbody tr").filter({ hasText: code, visible: true }).first();
    await row.waitFor();
    const text = await row.locator("td").nth(3).innerText();
    return Number(text.trim().replace(/\./g, "").replace(",", "."));
  }

  // Rows of the tab or window shown (the other tabs' tables stay in the page, hidden).
  const rowWith = (scope: Locator, text: string): Locator =>
    scope.locator("tbody tr").filter({ hasText: text, visible: true }).first();

  it("opens on the receipts for a user without the orders, with the order tabs hidden", async () => {
    await expect.poll(() => tab(desk.section, "Carichi").getAttribute("aria-selected")).toBe("true");
    expect(await tab(desk.section, "Ordini").isVisible()).toBe(false);
    expect(await desk.page.getByRole("button", { name: "Nuovo ordine a fornitore" }).isDisabled()).toBe(true);
    await shoot(desk.page, "ordini-a-fornitore-carichi");
    await loadedTable(desk.section);
  });

  it("saves the newest stored receipt opened to change as it stands", async () => {
    const row = desk.section.locator("tbody tr").filter({ visible: true }).first();
    await row.waitFor();
    const number = (await row.locator("td").first().innerText()).trim();
    await row.getByRole("button", { name: "Modifica" }).click();
    const form = await formWindow(desk.page, "Modifica carico ordine a fornitore");
    await expect.poll(() => form.getByLabel("Numero documento").inputValue()).toBe(number);
    await expect.poll(() => combobox(form, "Ubicazione").innerText()).not.toBe("");
    const sent = (await calls(peer, UPDATE)).length;
    await saveButton(desk.page).click();
    await form.waitFor({ state: "detached" });
    expect(await calls(peer, UPDATE)).toHaveLength(sent + 1);
  });

  it("receives 3 of 10 on one line and closes the other, sending every line", async () => {
    await desk.page.getByRole("button", { name: "Carico articoli" }).click();
    const form = await formWindow(desk.page, "Nuovo carico ordine a fornitore");
    await search(desk.page, combobox(form, "Fornitore"), SUPPLIER);
    await expect.poll(async () => (await calls(peer, OPEN_LINES)).length).toBeGreaterThan(0);
    const first = rowWith(form, codes[0] ?? "");
    await first.waitFor();
    await expect.poll(() => first.innerText()).toContain("10,00");
    const quantity = first.getByRole("textbox", { name: "QTA" });
    await quantity.fill("3");
    await quantity.press("Enter");
    await rowWith(form, codes[1] ?? "")
      .getByLabel("Evaso")
      .check();
    await expect
      .poll(() =>
        rowWith(form, codes[1] ?? "")
          .getByRole("textbox", { name: "QTA" })
          .inputValue(),
      )
      .toBe("5,00");
    await typeDate(desk.page, form.getByLabel("Data arrivo"), "16122026");
    await pick(desk.page, form, "Ubicazione", "Reparto produzione");
    await pick(desk.page, form, "Tipo documento", "DDT");
    await typeDate(desk.page, form.getByLabel("Data documento"), "15122026");
    await form.getByLabel("Numero documento").fill(DOCUMENT);
    await desk.page.waitForTimeout(400);
    await shoot(desk.page, "carico-insert");
    const rows = await form
      .locator("tbody tr")
      .filter({ hasText: /[A-Z]{3}\d{5}/ })
      .count();
    await saveButton(desk.page).click();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(1);
    const sent = (await lastArguments(peer, INSERT))?.[0] as {
      articles: SentLine[];
      location_id: number;
      arrival_date: number;
      document_number: string;
    };
    expect(sent.articles).toHaveLength(rows);
    expect(sent.location_id).toBe(2);
    expect(sent.arrival_date).toBe(packed(2026, 12, 16));
    expect(sent.document_number).toBe(DOCUMENT);
    const byCode = new Map(sent.articles.map((line) => [line.code, line]));
    expect(Number(byCode.get(codes[0] ?? "")?.received_quantity)).toBe(3000);
    expect(byCode.get(codes[1] ?? "")?.fulfilled).toBe(true);
    expect(Number(byCode.get(codes[1] ?? "")?.received_quantity)).toBe(5000);
    // The other lines go too, with nothing received.
    expect(sent.articles.filter((l) => Number(l.received_quantity) === 0 && !l.fulfilled)).toHaveLength(
      rows - 2,
    );
    await form.waitFor({ state: "detached" });
  });

  it("lists the receipt in both receipt tabs", async () => {
    await expect.poll(() => rowWith(desk.section, DOCUMENT).count()).toBe(1);
    await tab(desk.section, "Articoli caricati").click();
    const line = desk.section
      .locator("tbody tr")
      .filter({ hasText: DOCUMENT, visible: true })
      .filter({ hasText: codes[0] ?? "" })
      .first();
    await line.waitFor();
    expect(await line.innerText()).toContain("3,00");
    await desk.page.waitForTimeout(500);
    await shoot(desk.page, "ordini-a-fornitore-articoli-caricati");

    // Its export is the file the peer wrote.
    await desk.page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = desk.page.waitForEvent("download");
    await desk.section.getByRole("button", { name: "Esporta" }).filter({ visible: true }).first().click();
    await desk.page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    const file = await readFile((await (await download).path()) as string);
    expect((await download).suggestedFilename()).toBe("articoli-caricati.xlsx");
    const record = (await exports(peer)).at(-1);
    expect(record?.path).toBe("ordini_a_fornitore_main_page::get_articoli_caricati_export");
    expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
    await tab(desk.section, "Carichi").click();
  });

  it("adds what was received to the article's stock", async () => {
    await expect.poll(() => stockOf(codes[0] ?? ""), { timeout: 15_000 }).toBeCloseTo(stockBefore + 3, 5);
    await shoot(stock.page, "carico-giacenze");
  });

  it("offers what is still expected to a second receipt, which completes the line", async () => {
    await desk.page.getByRole("button", { name: "Carico articoli" }).click();
    const form = await formWindow(desk.page, "Nuovo carico ordine a fornitore");
    await search(desk.page, combobox(form, "Fornitore"), SUPPLIER);
    const first = rowWith(form, codes[0] ?? "");
    await first.waitFor();
    await expect.poll(() => first.innerText()).toContain("7,00");
    expect(await rowWith(form, codes[1] ?? "").count()).toBe(0);
    await first.getByLabel("Evaso").check();
    await typeDate(desk.page, form.getByLabel("Data arrivo"), "17122026");
    await pick(desk.page, form, "Ubicazione", "Reparto produzione");
    await pick(desk.page, form, "Tipo documento", "DDT");
    await typeDate(desk.page, form.getByLabel("Data documento"), "17122026");
    await form.getByLabel("Numero documento").fill("DDT E2E 2");
    await saveButton(desk.page).click();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(2);
    await form.waitFor({ state: "detached" });
    await expect.poll(() => rowWith(desk.section, "DDT E2E 2").count()).toBe(1);
  });

  it("shows the completed order as fulfilled on its latest arrival", async () => {
    const fulfilled = office.section.getByLabel("Evaso", { exact: true });
    await fulfilled.click();
    await fulfilled.click();
    const order = office.section
      .locator("tbody tr")
      .filter({ hasText: SUPPLIER, visible: true })
      .filter({ hasText: "10/12/2026" })
      .first();
    await order.waitFor();
    const headers = (await (await loadedTable(office.section)).locator("thead th").allInnerTexts()).map((h) =>
      h.split("\n")[0]?.trim(),
    );
    const cell = (title: string) => order.locator("td").nth(headers.indexOf(title)).innerText();
    await expect.poll(() => cell("Data arrivo totale")).toBe("17/12/2026");
    expect(await cell("Evaso")).toContain("check");
    await shoot(office.page, "ordini-a-fornitore-evaso");
  });

  it("shows a stored receipt, then deletes it once its broadcast arrives", async () => {
    const row = rowWith(desk.section, "DDT E2E 2");
    await row.getByRole("button", { name: "Visualizza" }).click();
    const view = await formWindow(desk.page, "Visualizza carico ordine a fornitore");
    await expect.poll(() => rowWith(view, codes[0] ?? "").innerText()).toContain("7,00");
    await shoot(desk.page, "carico-view");
    await desk.page.getByRole("button", { name: "Chiudi Visualizza carico ordine a fornitore" }).click();
    await view.waitFor({ state: "detached" });
    await row.getByRole("button", { name: "Elimina carico" }).click();
    await desk.page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expectLastCall(peer, DELETE, [expect.any(Number)]);
    await expect.poll(() => rowWith(desk.section, "DDT E2E 2").count()).toBe(0);
    // The 7 it brought leave the stock, and the order waits for them again.
    await expect.poll(() => stockOf(codes[0] ?? ""), { timeout: 15_000 }).toBeCloseTo(stockBefore + 3, 5);
    const order = office.section
      .locator("tbody tr")
      .filter({ hasText: SUPPLIER, visible: true })
      .filter({ hasText: "10/12/2026" });
    await expect.poll(() => order.count(), { timeout: 15_000 }).toBe(0);
  });

  it("opens a stored receipt to change, with its own lines and its supplier fixed", async () => {
    const offered = (await calls(peer, OPEN_LINES)).length;
    await rowWith(desk.section, DOCUMENT).getByRole("button", { name: "Modifica" }).click();
    const form = await formWindow(desk.page, "Modifica carico ordine a fornitore");
    const first = rowWith(form, codes[0] ?? "");
    await expect.poll(() => first.getByRole("textbox", { name: "QTA" }).inputValue()).toBe("3,00");
    expect(await form.getByLabel("Numero documento").inputValue()).toBe(DOCUMENT);
    // The summary counts the lines it was opened with.
    const count = form
      .getByText("righe", { exact: true })
      .filter({ visible: true })
      .locator("xpath=preceding-sibling::span[1]");
    expect(await count.innerText()).toBe(String(await form.getByRole("textbox", { name: "QTA" }).count()));
    await desk.page.waitForTimeout(500);
    await shoot(desk.page, "carico-update");
    expect(await calls(peer, OPEN_LINES)).toHaveLength(offered);
    await desk.page.getByRole("button", { name: "Chiudi Modifica carico ordine a fornitore" }).click();
    await form.waitFor({ state: "detached" });
  });

  it("keeps a refused delete's confirmation and row, and reports it", async () => {
    type Report = { message: string };
    const reports = async () => (await peer.control("state"))["errorReports"] as Report[];
    const before = (await reports()).length;
    await peer.control("fail", { path: DELETE, message: "Carico bloccato per prova." });
    await rowWith(desk.section, DOCUMENT).getByRole("button", { name: "Elimina carico" }).click();
    await desk.page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect.poll(async () => (await reports()).length).toBeGreaterThan(before);
    expect((await reports()).at(-1)?.message).toContain("Carico bloccato per prova.");
    await desk.page.getByText("Sei sicuro di voler eliminare questo carico?").waitFor();
    expect(await rowWith(desk.section, DOCUMENT).count()).toBe(1);
    await desk.page.keyboard.press("Escape");
  });

  it("keeps a receipt cut off by a lost connection, stores none of it, and saves it once back", async () => {
    const number = "DDT E2E 3";
    const stored = async (): Promise<number> =>
      Number(
        (
          await peer.control("table-totals", {
            path: RECEIPTS,
            arguments: [{ order_by: 0 }, NONE, "", NONE, number, { from: NONE, to: NONE }],
          })
        )["count"],
      );
    await desk.page.getByRole("button", { name: "Carico articoli" }).click();
    const form = await formWindow(desk.page, "Nuovo carico ordine a fornitore");
    await search(desk.page, combobox(form, "Fornitore"), SUPPLIER);
    const first = rowWith(form, codes[0] ?? "");
    await expect.poll(() => first.innerText()).toContain("7,00");
    await first.getByRole("textbox", { name: "QTA" }).fill("2");
    await typeDate(desk.page, form.getByLabel("Data arrivo"), "18122026");
    await pick(desk.page, form, "Ubicazione", "Reparto produzione");
    await pick(desk.page, form, "Tipo documento", "DDT");
    await typeDate(desk.page, form.getByLabel("Data documento"), "18122026");
    await form.getByLabel("Numero documento").fill(number);
    const stockBeforeSave = await stockOf(codes[0] ?? "");

    const subscribers = async (): Promise<unknown> => (await peer.control("state"))["subscribers"];
    const listening = await subscribers();
    // The save is held at the peer, then every socket of the user drops and stays down.
    await peer.control("delay", { path: INSERT, ms: 5_000 });
    await peer.control("hold", { ms: 60_000 });
    const sent = (await calls(peer, INSERT)).length;
    await saveButton(desk.page).click();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(sent + 1);
    await peer.control("drop", { username: "ricevimento" });
    const notice = desk.page.getByRole("alert").filter({ hasText: "Connessione non disponibile." });
    await notice.first().waitFor();
    await desk.page.waitForTimeout(500);
    expect(await notice.count()).toBe(1);
    await shoot(desk.page, "carico-connessione-persa");
    expect(await first.getByRole("textbox", { name: "QTA" }).inputValue()).toBe("2,00");
    expect(await form.getByLabel("Numero documento").inputValue()).toBe(number);
    // Neither the receipt nor its stock: the delayed call never ran.
    expect(await stored()).toBe(0);

    // Back online once both of the user's applications listen to the changes again.
    await peer.control("hold", { ms: 0 });
    await expect.poll(subscribers, { timeout: 30_000 }).toEqual(listening);
    await expect.poll(() => saveButton(desk.page).isEnabled(), { timeout: 30_000 }).toBe(true);
    await saveButton(desk.page).click();
    await form.waitFor({ state: "detached" });
    expect(await stored()).toBe(1);
    await expect.poll(() => rowWith(desk.section, number).count()).toBe(1);
    await expect.poll(() => stockOf(codes[0] ?? ""), { timeout: 15_000 }).toBeCloseTo(stockBeforeSave + 2, 5);
  });
});
