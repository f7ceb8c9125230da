import { readFile } from "node:fs/promises";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { loadCustomer, saveCustomer } from "../../src/modules/clienti/customerFormValue";
import { loginAs, openSection, shoot } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { openPeerSession, peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  closeLeftovers,
  combobox,
  expectLastCall,
  formWindow,
  loadedTable,
  NONE,
  shotName,
  some,
  tab,
} from "./support";

const LIST = "clienti_main_page::get_clienti";
const INSERT = "clienti_form::save_insert";
const UPDATE = "clienti_form::save_update";
const GET = "clienti_form::get_data";
const NEW_NAME = "Cliente di prova E2E";
const TABS = [
  "Anagrafica",
  "Condizioni economiche",
  "Premi",
  "Listing",
  "Referenti",
  "Agenti",
  "Sedi",
  "Categorie trattate",
];

// The customer registry as a new user works with it, against the peer's customer store.
describe.skipIf(!peerIsBuilt())("the customer registry", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let list: Locator;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
    list = await openSection(page, "Clienti");
    await page.mouse.move(900, 600);
  });
  afterEach(async () => {
    await closeLeftovers(page, ["Nuovo cliente", "Modifica cliente", "Visualizza cliente"]);
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const saveButton = (): Locator => page.getByRole("button", { name: "Salva" }).filter({ visible: true });
  // A required field's label ends with its mark.
  const field = (scope: Locator, label: string): Locator =>
    scope.getByLabel(new RegExp(`^${label}( \\*)?$`)).first();
  const rowOf = (text: string): Locator => list.locator("tbody tr").filter({ hasText: text }).first();
  const filterByName = async (name: string): Promise<void> => {
    await list.getByLabel("Ragione sociale", { exact: true }).fill(name);
    await page.keyboard.press("Enter");
    await rowOf(name).waitFor();
  };
  const category = (scope: Locator, name: string): Locator =>
    scope.getByRole("button", { name, exact: true });
  const enabled = (scope: Locator, name: string): Locator =>
    scope.getByRole("checkbox", { name: `Abilita ${name}`, exact: true });
  // The demo's rows of a customer in one table of its data set, as the call log writes them.
  const seeded = async (table: string, customer: number): Promise<Record<string, unknown>[]> => {
    const file = new URL("../../server/data/demo/clienti.json", import.meta.url);
    const rows = (
      JSON.parse(await readFile(file, "utf8")) as { tables: Record<string, Record<string, unknown>[]> }
    ).tables[table];
    return (rows ?? [])
      .filter((row) => row["customer_id"] === customer)
      .map(({ id, customer_id: _, position: __, ...rest }) => ({ id: some(id), ...rest }));
  };

  it("lists the customers and filters by code and name", async () => {
    const table = await loadedTable(list);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(10);
    await shoot(page, "clienti-lista");
    const code = list.getByLabel("Codice", { exact: true });
    await code.fill("12");
    await page.keyboard.press("Enter");
    await expectLastCall(peer, LIST, [{ order_by: 0 }, "", some(12)]);
    await code.fill("1012");
    await page.keyboard.press("Enter");
    await expectLastCall(peer, LIST, [{ order_by: 0 }, "", some(1012)]);
    await expect.poll(() => table.locator("tbody tr").filter({ hasText: "1012" }).count()).toBe(1);
    await code.fill("");
    await page.keyboard.press("Enter");
    // Cleared, the code is None again: the first list, kept in the cache.
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(10);
    expect((await calls(peer, LIST))[0]?.arguments[2]).toEqual(NONE);
  });

  it("refuses a new customer without an agent, and sends nothing", async () => {
    await list.getByRole("button", { name: "Nuovo cliente" }).click();
    const form = await formWindow(page, "Nuovo cliente");
    for (const label of TABS) {
      await tab(form, label).click();
      await page.waitForTimeout(350);
      await shoot(page, `cliente-${shotName(label)}`);
    }
    await tab(form, "Anagrafica").click();
    await field(form, "Ragione sociale").fill(NEW_NAME);
    await field(form, "Partita IVA").fill("IT01234567897");
    await field(form, "Indirizzo").fill("Via Roma 1");
    const seat = combobox(form, "Sede");
    await seat.click();
    await seat.fill("forli");
    await page.getByRole("option").filter({ hasText: "Forlì" }).first().click();
    await combobox(form, "Gruppo").click();
    await page.getByRole("option", { name: "Parafarmacie", exact: true }).click();
    await page.keyboard.press("Escape").catch(() => undefined);
    await field(form, "Codice").fill("9001");
    await page.keyboard.press("Enter");
    await combobox(form, "Classificazione").click();
    await page.getByRole("option", { name: "Clienti potenziali", exact: true }).click();
    await page.keyboard.press("Escape").catch(() => undefined);
    await tab(form, "Condizioni economiche").click();
    const method = combobox(form, "Metodo di pagamento");
    await method.click();
    // A searchable list at least 24rem wide, under its "Metodo" header, searched by the label.
    const methods = page.getByRole("listbox").filter({ visible: true }).last();
    await methods.waitFor();
    const rem = await page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));
    expect(await methods.evaluate((list: HTMLElement) => list.offsetWidth)).toBeGreaterThanOrEqual(24 * rem);
    await page.getByText("Metodo", { exact: true }).filter({ visible: true }).first().waitFor();
    await method.fill("bonifico 30");
    await shoot(page, "cliente-metodo-di-pagamento");
    await page.getByRole("option", { name: "Bonifico 30 gg", exact: true }).click();
    await combobox(form, "Porto").click();
    await page.getByRole("option", { name: "Franco destino", exact: true }).click();
    // A prize without its period is incomplete: it is not sent.
    await tab(form, "Premi").click();
    const minimum = form.getByRole("textbox", { name: "Importo minimo" }).first();
    await minimum.click();
    await minimum.fill("900");
    await page.keyboard.press("Enter");
    await saveButton().click();
    await alertWith(page, "Inserire almeno un agente.").waitFor();
    expect(await calls(peer, INSERT)).toHaveLength(0);
    await tab(form, "Agenti").click();
    await combobox(form, "Agente").click();
    await page.getByRole("option").first().click();
    // A listing without its cadence and a site without its municipality and code: left out as well.
    await tab(form, "Listing").click();
    const amount = form.getByRole("textbox", { name: "Importo", exact: true }).first();
    await amount.click();
    await amount.fill("150");
    await page.keyboard.press("Enter");
    await tab(form, "Sedi").click();
    await form.getByRole("textbox", { name: "Descrizione" }).first().fill("Magazzino senza comune");
    await page.keyboard.press("Enter");
    // Two subcategories enabled, then one of them disabled again: only the other is sent, with its edit.
    await tab(form, "Categorie trattate").click();
    expect(await category(form, "Integratori").getAttribute("aria-expanded")).toBe("false");
    await category(form, "Integratori").click();
    await enabled(form, "Vitamine e minerali").check();
    await enabled(form, "Energia e tono").check();
    const discount = form
      .getByRole("row")
      .filter({ hasText: "Vitamine e minerali" })
      .getByRole("textbox", { name: "Sconto 1" });
    await discount.click();
    await discount.fill("7");
    await page.keyboard.press("Enter");
    await enabled(form, "Energia e tono").uncheck();
    // An edit leaves the open accordion as it stands, without closing and opening it again.
    const accordionHeight = (element: HTMLElement): string | undefined =>
      (element.closest("[role='region']") as HTMLElement | null)?.style.height;
    expect(await enabled(form, "Vitamine e minerali").evaluate(accordionHeight)).toBe("");
    await shoot(page, "cliente-categorie-abilitate");
    await saveButton().click();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(1);
    const [sent, discounts] = ((await calls(peer, INSERT))[0]?.arguments ?? []) as [
      { prizes: unknown[]; listings: unknown[]; locations: unknown[]; agents: unknown[] },
      unknown[],
    ];
    expect([sent?.prizes, sent?.listings, sent?.locations, sent?.agents.length]).toEqual([[], [], [], 1]);
    expect(discounts).toEqual([
      { subcategory_id: 1, discount_1: 7, discount_2: 0, discount_3: 0, agent_commission: 5 },
    ]);
    await form.waitFor({ state: "detached" });
  });

  it("reopens the new customer on its one enabled subcategory, its category open", async () => {
    await filterByName(NEW_NAME);
    await rowOf(NEW_NAME).getByRole("button", { name: "Modifica" }).click();
    const edit = await formWindow(page, "Modifica cliente");
    await expect.poll(() => field(edit, "Ragione sociale").inputValue()).toBe(NEW_NAME);
    await tab(edit, "Categorie trattate").click();
    await expect.poll(() => category(edit, "Integratori").getAttribute("aria-expanded")).toBe("true");
    for (const closed of ["Cosmesi viso", "Cosmesi corpo", "Igiene personale", "Erboristeria", "Infanzia"])
      expect(await category(edit, closed).getAttribute("aria-expanded")).toBe("false");
    expect(await enabled(edit, "Vitamine e minerali").isChecked()).toBe(true);
    expect(await enabled(edit, "Energia e tono").isChecked()).toBe(false);
    const row = edit.getByRole("row").filter({ hasText: "Vitamine e minerali" });
    expect(await row.getByRole("textbox", { name: "Sconto 1" }).inputValue()).toBe("7,00 %");
    await page.waitForTimeout(350);
    await shoot(page, "cliente-categorie-riaperto");
    await page.getByRole("button", { name: "Chiudi Modifica cliente" }).click();
    await edit.waitFor({ state: "detached" });
  });

  it("shows a customer read-only and saves it back with its discounts and transport expenses as loaded", async () => {
    // A customer with both discounts and transport expenses.
    const name = "Erboristeria L'Erba Voglio";
    await filterByName(name);
    await rowOf(name).getByRole("button", { name: "Visualizza" }).click();
    const view = await formWindow(page, "Visualizza cliente");
    await expect.poll(() => field(view, "Ragione sociale").inputValue()).toContain(name);
    expect(await saveButton().count()).toBe(0);
    for (const label of TABS) {
      await tab(view, label).click();
      await page.waitForTimeout(350);
      await shoot(page, `cliente-visualizza-${shotName(label)}`);
    }
    await page.getByRole("button", { name: "Chiudi Visualizza cliente" }).click();

    await rowOf(name).getByRole("button", { name: "Modifica" }).click();
    const edit = await formWindow(page, "Modifica cliente");
    await expect.poll(() => field(edit, "Ragione sociale").inputValue()).toContain(name);
    await saveButton().click();
    await expect.poll(async () => (await calls(peer, UPDATE)).length).toBe(1);
    await edit.waitFor({ state: "detached" });
    const [sent] = (await calls(peer, UPDATE))[0]?.arguments as [Record<string, unknown>, unknown[]];
    const discounts = await seeded("customer_discounts", 20);
    const transport = await seeded("customer_transport_expenses", 20);
    expect([discounts.length, transport.length]).toEqual([1, 1]);
    expect(sent["discounts"]).toEqual(discounts);
    expect(sent["transport_expenses"]).toEqual(transport);
  });

  it("shows a viewed customer again at once from the cache, then another user's change", async () => {
    const name = "Profumeria L'Orchidea di Colombo Sara";
    const reads = async (): Promise<number> =>
      (await calls(peer, GET)).filter((call) => call.user === "admin").length;
    await filterByName(name);
    const open = async (): Promise<Locator> => {
      await rowOf(name).getByRole("button", { name: "Visualizza" }).click();
      const view = await formWindow(page, "Visualizza cliente");
      await expect.poll(() => field(view, "Ragione sociale").inputValue()).toBe(name);
      return view;
    };
    await open();
    await page.getByRole("button", { name: "Chiudi Visualizza cliente" }).click();
    const before = await reads();
    const view = await open();
    expect(await reads()).toBe(before);

    // Another user changes the telephone while the view is open.
    const telephone = "+39 02 5550 1234";
    const other = await openPeerSession(peer.url, "m.russo", "m.russo-demo");
    try {
      const record = loadCustomer(await api.clienti_form.get_data(40));
      const args = saveCustomer({ ...record, tel1: telephone });
      expect(args).not.toBeNull();
      if (args) await api.clienti_form.save_update(...args);
    } finally {
      other.socket.close();
    }
    await expect.poll(() => field(view, "Telefono 1").inputValue(), { timeout: 15_000 }).toBe(telephone);
    expect(await reads()).toBe(before + 1);
    await shoot(page, "cliente-visualizza-aggiornato");
    await page.getByRole("button", { name: "Chiudi Visualizza cliente" }).click();
  });
});
