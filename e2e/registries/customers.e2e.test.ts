import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shoot } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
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
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const saveButton = (): Locator => page.getByRole("button", { name: "Salva" }).filter({ visible: true });
  // A required field's label ends with its mark.
  const field = (scope: Locator, label: string): Locator =>
    scope.getByLabel(new RegExp(`^${label}( \\*)?$`)).first();
  const rowOf = (text: string): Locator => list.locator("tbody tr").filter({ hasText: text }).first();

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
    await field(form, "Ragione sociale").fill("Cliente di prova E2E");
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
    await saveButton().click();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(1);
    const [sent] = ((await calls(peer, INSERT))[0]?.arguments ?? []) as [
      { prizes: unknown[]; agents: unknown[] },
    ];
    expect([sent?.prizes, sent?.agents.length]).toEqual([[], 1]);
    await form.waitFor({ state: "detached" });
  });

  it("shows a customer read-only and saves it back unchanged", async () => {
    const name = list.getByLabel("Ragione sociale", { exact: true });
    await name.fill("Parafarmacia Più Salute");
    await page.keyboard.press("Enter");
    await rowOf("Parafarmacia Più Salute").getByRole("button", { name: "Visualizza" }).click();
    const view = await formWindow(page, "Visualizza cliente");
    await expect.poll(() => field(view, "Ragione sociale").inputValue()).toContain("Più Salute");
    expect(await saveButton().count()).toBe(0);
    for (const label of TABS) {
      await tab(view, label).click();
      await page.waitForTimeout(350);
      await shoot(page, `cliente-visualizza-${shotName(label)}`);
    }
    await page.getByRole("button", { name: "Chiudi Visualizza cliente" }).click();

    await rowOf("Parafarmacia Più Salute").getByRole("button", { name: "Modifica" }).click();
    const edit = await formWindow(page, "Modifica cliente");
    await expect.poll(() => field(edit, "Ragione sociale").inputValue()).toContain("Più Salute");
    const loaded = await peer.control("calls", { path: "clienti_form::get_data" });
    expect(loaded).toBeTruthy();
    await saveButton().click();
    await expect.poll(async () => (await calls(peer, UPDATE)).length).toBe(1);
    await edit.waitFor({ state: "detached" });
    const sent = (await calls(peer, UPDATE))[0]?.arguments as [Record<string, unknown>, unknown[]];
    // Discounts and transport expenses travel back as they were loaded.
    expect(Array.isArray(sent[0]["discounts"])).toBe(true);
    expect(sent[1].length).toBeGreaterThan(0);
  });
});
