import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { DEMO_PASSWORDS, shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  chooseArticle,
  combobox,
  formWindow,
  lastArguments,
  shownWindow,
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";

const ORDERS_MODULE = "produzione_ordine_di_produzine::";
const NEW_ORDER = `${ORDERS_MODULE}nuovo_ordine_di_produzione`;
const START = `${ORDERS_MODULE}avvia_produzione`;
const BILLS = `${ORDERS_MODULE}get_formule`;
const PLANTS = `${ORDERS_MODULE}get_impianti`;
const TICK = "produzione_main_page::set_check_value";
const SUBMIT = "runtime_agents::form_submit";
const CANCEL = "runtime_agents::form_cancel";
const REMOVED = "Impianto non più disponibile per questa distinta base.";
// 16 December 2026, 10:45 UTC: the peer's clock for the orders' lots and the start time.
const NOW_MS = Date.UTC(2026, 11, 16, 10, 45);
// The demo's cream: "Distinta principale" is short of two components, "Confezione espositore" is not.
const CREAM = "PFV00012";
// Its "Confezione espositore" bill and the plants it is configured on, none with presets.
const CREAM_ID = 7904;
const SPARE_BILL = 2674;
const SPARE_PLANTS = [1, 3, 4];
// A face cream whose gift-box bill, "Cofanetto linea completa", has 25 components, on Linea 2 and Linea 3.
const FACE_CREAM = "PFV00005";
const LONG_BILL = "Cofanetto linea completa";
const SHORT = [
  "BUL00169 Bulk latte solare pelli sensibili lotto 200 kg - versione 4",
  "ETI00367 Etichetta in carta patinata con codice lotto 70x120 mm - versione 5",
];

// A planner queues an order for a cream, checks its materials and starts it on each kind of plant.
describe.skipIf(!peerIsBuilt())("production order and start", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let page: Page;
  let section: Locator;

  beforeAll(async () => {
    suite = await startScreenSuite("pianificatore", ["Produzione"]);
    page = suite.page;
    section = suite.section;
    await suite.peer.control("clock", { now_ms: NOW_MS });
  }, 120_000);
  afterAll(async () => suite?.close());

  const button = (scope: Locator, name: string): Locator => scope.getByRole("button", { name, exact: true });
  const option = (name: string): Locator => page.getByRole("option", { name, exact: true });
  const shownTable = (): Locator =>
    section.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();
  const rowWith = (text: string): Locator =>
    shownTable().locator("tbody tr").filter({ hasText: text }).first();
  const toast = (text: string): Locator => page.getByText(text, { exact: false }).filter({ visible: true });
  const popup = (): Locator => page.locator("[role='dialog']").filter({ visible: true }).last();
  const openTab = async (label: string): Promise<void> => {
    await tab(section, label).click();
    await page.waitForTimeout(600);
  };

  const openNewOrder = async (): Promise<Locator> => {
    await button(section, "Nuovo ordine di produzione").click();
    return formWindow(page, "Nuovo ordine di produzione");
  };
  // The text a select shows besides its label.
  const shownChoice = async (form: Locator, label: string): Promise<string> =>
    (await combobox(form, label).textContent())?.replace(`${label} *`, "") ?? "";
  const choose = async (form: Locator, label: string, name: string): Promise<void> => {
    await combobox(form, label).click();
    await option(name).click();
    // The list fades out after the choice: a screenshot taken before it is gone shows it over the form.
    // Another select's list may still be fading at that moment, so every shown list is awaited.
    await expect.poll(() => page.getByRole("listbox").filter({ visible: true }).count()).toBe(0);
  };
  const fillOrder = async (form: Locator, bill: string, plant: string, quantity: string): Promise<void> => {
    await chooseArticle(page, combobox(form, "Articolo"), CREAM);
    const amount = form.getByLabel("Quantità *", { exact: true });
    await amount.click();
    await page.keyboard.type(quantity);
    await choose(form, "Distinta base", bill);
    await choose(form, "Impianto", plant);
  };
  // Opens the start window of the queued order whose row holds `text`.
  // The queue of one plant in the orders tab: the list holds every plant's queue one after another.
  const showPlant = async (plant: string): Promise<void> => {
    await openTab("Ordini di produzione");
    await section
      .getByRole("combobox", { name: "Impianto", exact: true })
      .filter({ visible: true })
      .first()
      .click();
    await option(plant).click();
    await page.waitForTimeout(600);
  };
  const openStart = async (text: string, plant: string): Promise<Locator> => {
    await showPlant(plant);
    await expect.poll(() => rowWith(text).count(), { timeout: 20_000 }).toBe(1);
    await button(rowWith(text), "Avvia produzione").click();
    const window = await formWindow(page, "Avvia produzione");
    await expect.poll(() => window.locator("tbody tr").count(), { timeout: 15_000 }).toBeGreaterThan(0);
    return window;
  };
  const closeWindow = async (title: string): Promise<void> => {
    await page
      .getByRole("button", { name: `Chiudi ${title}` })
      .first()
      .click();
    await expect.poll(() => shownWindow(page, title).count()).toBe(0);
  };

  it("queues a cream on Linea 1 and warns of the two components short", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Distinta principale", "Linea 1", "1000");
    await form.getByLabel("Note", { exact: true }).fill("Ordine per il cliente Farmacia Centrale");
    await shoot(page, "ordine-nuovo");
    await button(form, "Salva").click();
    await expect.poll(() => toast("Ordine creato. Disponibilità insufficiente: ").count()).toBeGreaterThan(0);
    expect(await toast("Ordine creato").first().textContent()).toContain(SHORT.join(", "));
    await shoot(page, "ordine-avviso");
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    // The plant choice, the quantity at the session's scale (three decimals) and the notes.
    const sent = await lastArguments(suite.peer, NEW_ORDER);
    expect(sent?.[0]).toEqual(expect.any(Number));
    expect(JSON.stringify(sent?.[1])).toContain("1000000");
    expect(sent?.[2]).toBe("Ordine per il cliente Farmacia Centrale");
    await openTab("Ordini di produzione");
    await expect.poll(() => rowWith("L261216-001").count(), { timeout: 20_000 }).toBe(1);
    expect(await rowWith("L261216-001").textContent()).toContain("Linea 1");
  });

  it("ticks two materials and starts the order: the form asks operator and lot", async () => {
    const window = await openStart("L261216-001", "Linea 1");
    for (const code of ["BUL00169", "FLA00404"]) await window.getByLabel(`Controllato ${code}`).click();
    await expect.poll(async () => (await calls(suite.peer, TICK)).length).toBe(2);
    await shoot(page, "avvia-produzione");
    await button(window, "Avvia produzione").click();
    await expect.poll(() => popup().getByLabel("Operatore").count(), { timeout: 15_000 }).toBe(1);
    expect(await popup().textContent()).toContain("Avvio produzione L261216-001 su Linea 1");
    await popup().getByLabel("Operatore").fill("Marco Rossi");
    await popup().getByLabel("Lotto materia prima").fill("MP2412-045");
    await shoot(page, "avvio-form");
    await button(popup(), "Avvia").click();
    await expect.poll(() => shownWindow(page, "Avvia produzione").count(), { timeout: 15_000 }).toBe(0);
    const submitted = JSON.stringify((await calls(suite.peer, SUBMIT)).at(-1)?.arguments);
    expect(submitted).toContain("Marco Rossi");
    expect(submitted).toContain("MP2412-045");
    await openTab("Produzioni in corso");
    await expect.poll(() => rowWith("L261216-001").count(), { timeout: 20_000 }).toBe(1);
    expect(await rowWith("L261216-001").textContent()).toContain("10:45");
  });

  it("keeps the ticks in the production's bill, with no start button", async () => {
    await button(rowWith("L261216-001"), "Distinta base").click();
    const window = await formWindow(page, "Distinta produzione");
    await expect
      .poll(() => window.getByLabel("Controllato BUL00169").isChecked(), { timeout: 15_000 })
      .toBe(true);
    expect(await window.getByLabel("Controllato FLA00404").isChecked()).toBe(true);
    expect(await window.getByLabel("Controllato TAP00235").isChecked()).toBe(false);
    expect(await button(window, "Avvia produzione").count()).toBe(0);
    await shoot(page, "distinta-produzione");
    await closeWindow("Distinta produzione");
  });

  it("queues without a warning when nothing is short, and a new article or bill clears what follows", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Confezione espositore", "Linea 3", "10");
    // Another bill empties the plant; another article empties bill and plant.
    await choose(form, "Distinta base", "Distinta principale");
    await expect.poll(() => shownChoice(form, "Impianto")).not.toContain("Linea");
    await choose(form, "Impianto", "Linea 2");
    await chooseArticle(page, combobox(form, "Articolo"), "PFV00018");
    await expect.poll(() => shownChoice(form, "Distinta base")).not.toContain("principale");
    expect(await shownChoice(form, "Impianto")).not.toContain("Linea");
    await expect.poll(async () => (await calls(suite.peer, BILLS)).length).toBeGreaterThan(1);
    await chooseArticle(page, combobox(form, "Articolo"), CREAM);
    await choose(form, "Distinta base", "Confezione espositore");
    await choose(form, "Impianto", "Linea 3");
    expect((await lastArguments(suite.peer, PLANTS))?.[0]).toBe(2674);
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    expect(await toast("Disponibilità insufficiente").count()).toBe(0);
    await showPlant("Linea 3");
    await expect.poll(() => rowWith("L261216-002").count(), { timeout: 20_000 }).toBe(1);
  });

  it("starts on Linea 2 with no popup, and on Linea 3 after the plant's own start", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Distinta principale", "Linea 2", "5");
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    const submits = (await calls(suite.peer, SUBMIT)).length;
    const window = await openStart("L261216-003", "Linea 2");
    await button(window, "Avvia produzione").click();
    await expect.poll(() => shownWindow(page, "Avvia produzione").count(), { timeout: 15_000 }).toBe(0);
    expect((await calls(suite.peer, SUBMIT)).length).toBe(submits);
    // Linea 3 answers "pending": the start is sent at once and completes.
    const third = await openStart("L261216-002", "Linea 3");
    await button(third, "Avvia produzione").click();
    await expect.poll(() => shownWindow(page, "Avvia produzione").count(), { timeout: 15_000 }).toBe(0);
    expect((await calls(suite.peer, SUBMIT)).at(-1)?.arguments[2]).toBe("start");
    await openTab("Produzioni in corso");
    await expect.poll(() => rowWith("L261216-003").count(), { timeout: 20_000 }).toBe(1);
  });

  it("cancels the Linea 1 form when its popup closes, the order staying queued", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Confezione espositore", "Linea 1", "2");
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    const window = await openStart("L261216-004", "Linea 1");
    await button(window, "Avvia produzione").click();
    await expect.poll(() => popup().getByLabel("Operatore").count(), { timeout: 15_000 }).toBe(1);
    await popup().getByRole("button", { name: "Chiudi" }).first().click();
    await expect.poll(async () => (await calls(suite.peer, CANCEL)).length, { timeout: 15_000 }).toBe(1);
    // The window stays, with its bill and an enabled start.
    await expect.poll(() => window.locator("tbody tr").count()).toBeGreaterThan(0);
    await expect.poll(() => button(window, "Avvia produzione").isDisabled()).toBe(false);
    await closeWindow("Avvia produzione");
    await showPlant("Linea 1");
    await expect.poll(() => rowWith("L261216-004").count(), { timeout: 20_000 }).toBe(1);
  });

  it("leaves the start disabled when Linea 4 fails to start", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Confezione espositore", "Linea 4", "3");
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    const window = await openStart("L261216-005", "Linea 4");
    const starts = (await calls(suite.peer, START)).length;
    await button(window, "Avvia produzione").click();
    await expect
      .poll(() => window.getByText("Avvio non riuscito: la riempitrice non risponde.").count(), {
        timeout: 15_000,
      })
      .toBe(1);
    expect(await button(window, "Avvia produzione").isDisabled()).toBe(true);
    expect((await calls(suite.peer, START)).length).toBe(starts + 1);
    await shoot(page, "avvio-non-riuscito");
    await closeWindow("Avvia produzione");
    await showPlant("Linea 4");
    await expect.poll(() => rowWith("L261216-005").count(), { timeout: 20_000 }).toBe(1);
  });
  it("cancels the session a start opens after its window closed, the order staying queued", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Distinta principale", "Linea 1", "4");
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    const window = await openStart("L261216-006", "Linea 1");
    const cancels = (await calls(suite.peer, CANCEL)).length;
    await suite.peer.control("delay", { path: START, ms: 1_500 });
    await button(window, "Avvia produzione").click();
    await closeWindow("Avvia produzione");
    await expect
      .poll(async () => (await calls(suite.peer, CANCEL)).length, { timeout: 15_000 })
      .toBe(cancels + 1);
    await showPlant("Linea 1");
    await expect.poll(() => rowWith("L261216-006").count(), { timeout: 20_000 }).toBe(1);
  });
  it("refuses a plant taken off the bill meanwhile, and keeps what was typed", async () => {
    const form = await openNewOrder();
    await fillOrder(form, "Confezione espositore", "Linea 4", "7");
    await form.getByLabel("Note", { exact: true }).fill("Linea tolta nel frattempo");
    const plantReads = (await calls(suite.peer, PLANTS)).length;
    const configure = async (plants: readonly number[]): Promise<void> => {
      // The peer's clock is the suite's: the login counts its hours.
      const admin = await openPeerSession(suite.peer.url, "admin", DEMO_PASSWORDS.admin, NOW_MS);
      try {
        await api.machine_configuration.save_bom_configuration(
          CREAM_ID,
          SPARE_BILL,
          plants.map((plant_id) => ({ plant_id, preset_ids: [] })),
        );
      } finally {
        admin.socket.close();
      }
    };
    // An administrator takes Linea 4 off the bill; the planner's list of plants is read again, slowly.
    try {
      await suite.peer.control("delay", { path: PLANTS, ms: 8_000 });
      await configure(SPARE_PLANTS.filter((plant) => plant !== 4));
      await expect.poll(async () => (await calls(suite.peer, PLANTS)).length).toBeGreaterThan(plantReads);
      await button(form, "Salva").click();
      await expect.poll(() => toast(REMOVED).count(), { timeout: 15_000 }).toBeGreaterThan(0);
      await shoot(page, "ordine-impianto-rimosso");
      // The window stays with every value, and the new list no longer offers Linea 4.
      expect(await shownWindow(page, "Nuovo ordine di produzione").count()).toBe(1);
      expect(await combobox(form, "Articolo").inputValue()).toContain(CREAM);
      expect(await form.getByLabel("Quantità *", { exact: true }).inputValue()).toMatch(/^7(,00)?$/);
      expect(await shownChoice(form, "Distinta base")).toContain("Confezione espositore");
      expect(await form.getByLabel("Note", { exact: true }).inputValue()).toBe("Linea tolta nel frattempo");
      await expect.poll(() => shownChoice(form, "Impianto"), { timeout: 15_000 }).not.toContain("Linea 4");
      await combobox(form, "Impianto").click();
      await expect.poll(() => option("Linea 3").count()).toBe(1);
      expect(await option("Linea 4").count()).toBe(0);
      await page.keyboard.press("Escape");
    } finally {
      await closeWindow("Nuovo ordine di produzione");
      await configure(SPARE_PLANTS);
    }
  });
  it("orders the bill of 25 components and starts it after checking them all", async () => {
    const form = await openNewOrder();
    await chooseArticle(page, combobox(form, "Articolo"), FACE_CREAM);
    await form.getByLabel("Quantità *", { exact: true }).click();
    await page.keyboard.type("2");
    await choose(form, "Distinta base", LONG_BILL);
    await choose(form, "Impianto", "Linea 2");
    await button(form, "Salva").click();
    await expect.poll(() => shownWindow(page, "Nuovo ordine di produzione").count()).toBe(0);
    const window = await openStart("L261216-007", "Linea 2");
    const boxes = window.getByRole("checkbox", { name: /^Controllato / });
    await expect.poll(() => boxes.count()).toBe(25);
    const ticks = (await calls(suite.peer, TICK)).length;
    for (let k = 0; k < 25; k++) {
      const box = boxes.nth(k);
      await box.scrollIntoViewIfNeeded();
      await box.click();
      await expect.poll(() => box.isChecked()).toBe(true);
    }
    await expect.poll(async () => (await calls(suite.peer, TICK)).length).toBe(ticks + 25);
    // The header stays in view over the last rows.
    await expect.poll(() => window.getByRole("columnheader", { name: "Codice" }).isVisible()).toBe(true);
    await shoot(page, "avvia-distinta-lunga");
    await button(window, "Avvia produzione").click();
    await expect.poll(() => shownWindow(page, "Avvia produzione").count(), { timeout: 15_000 }).toBe(0);
    await openTab("Produzioni in corso");
    await expect.poll(() => rowWith("L261216-007").count(), { timeout: 20_000 }).toBe(1);
  });
});
