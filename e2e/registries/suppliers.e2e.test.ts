import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shoot } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { openPeerSession, peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { DEMO_PASSWORDS } from "../support/app-actions";
import { BROADCAST_TIMEOUT } from "../../src/remote-services/errors";
import { api } from "../../src/tavix-api";
import { loadSupplier, saveSupplier } from "../../src/modules/fornitori/supplierFormValue";
import {
  alertWith,
  closeLeftovers,
  combobox,
  expectExportAsRecorded,
  expectLastCall,
  formWindow,
  lastArguments,
  loadedTable,
  SAVE_INVALID,
  shotName,
  tab,
} from "./support";

const LIST = "fornitori_main_page::get_fornitori";
const INSERT = "fornitori_form::insert_fornitore";
const UPDATE = "fornitori_form::update_fornitore";
const DELETE = "fornitori_main_page::delete_fornitore";
const CONFIRM = "Sei sicuro di voler eliminare questo fornitore?";
const NAME = "Fornitore di prova E2E S.r.l.";
const TABS = ["Anagrafica", "Premi", "Metodi di pagamento", "Referenti", "Articoli trattati", "Altro"];

// The supplier registry as a new user works with it, against the peer's supplier store.
describe.skipIf(!peerIsBuilt())("the supplier registry", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let list: Locator;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
    list = await openSection(page, "Fornitori");
    await page.mouse.move(900, 600);
  });
  afterEach(async () => {
    // A delay or a hold a failed case left in place would hold a later delete or every later session.
    await peer.control("delay", { path: DELETE, ms: 0 });
    await peer.control("hold", { ms: 0 });
    await closeLeftovers(page, ["Nuovo fornitore", "Modifica fornitore", "Visualizza fornitore"]);
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const saveButton = (): Locator => page.getByRole("button", { name: "Salva" }).filter({ visible: true });
  const rowOf = (name: string): Locator => list.locator("tbody tr").filter({ hasText: name }).first();
  // A text already read comes from the cache, without a call.
  const filter = async (text: string, cached = false): Promise<void> => {
    // The text counts once committed, as a user's Enter does.
    await list.getByLabel("Ragione sociale", { exact: true }).fill(text);
    await page.keyboard.press("Enter");
    if (!cached) await expect.poll(async () => (await lastArguments(peer, LIST))?.[1]).toBe(text);
  };

  it("lists the suppliers, sorts by its codes and filters by the name", async () => {
    const table = await loadedTable(list);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(10);
    await shoot(page, "fornitori-lista");
    const vat = list.getByRole("columnheader", { name: "Partita IVA" }).first();
    // Unsorted sends 0, ascending the code minus one, descending the code.
    expect((await calls(peer, LIST))[0]?.arguments).toEqual([{ order_by: 0 }, ""]);
    await vat.click();
    await expectLastCall(peer, LIST, [{ order_by: 5 }, ""]);
    await vat.click();
    await expectLastCall(peer, LIST, [{ order_by: 6 }, ""]);
    // The first row with data (a virtual table may lead with a spacer).
    const first = table
      .locator("tbody tr")
      .filter({ hasText: /IT\d{11}/ })
      .first();
    await expect.poll(() => first.textContent()).not.toContain("Chimica Lombarda");
    // Without a sort the list is the one first read (order 0, kept in the cache).
    await vat.click();
    await expect.poll(() => first.textContent()).toContain("Chimica Lombarda");
    await filter("forliv");
    await rowOf("Cartotecnica Forlivese").waitFor();
    expect(await rowOf("Cartotecnica Forlivese").textContent()).toContain("Forlì");
    await filter("", true);
    await expectExportAsRecorded(
      page,
      list,
      peer,
      "fornitori_main_page::get_fornitori_export",
      "fornitori.xlsx",
    );
  });

  it("refuses a new supplier it cannot send, then saves it through every tab", async () => {
    await list.getByRole("button", { name: "Nuovo fornitore" }).click();
    const form = await formWindow(page, "Nuovo fornitore");
    for (const label of TABS) {
      await tab(form, label).click();
      await page.waitForTimeout(350);
      await shoot(page, `fornitore-${shotName(label)}`);
    }
    await tab(form, "Anagrafica").click();
    await form.getByLabel("Ragione sociale", { exact: true }).fill(NAME);
    await form.getByLabel("Partita IVA", { exact: true }).fill("IT01234567897");
    const inserts = async () => (await calls(peer, INSERT)).length;
    const refused = async (): Promise<void> => {
      const before = await inserts();
      await saveButton().click();
      await alertWith(page, SAVE_INVALID).waitFor();
      expect(await inserts()).toBe(before);
      await alertWith(page, SAVE_INVALID).getByRole("button").first().click();
    };
    // No seat.
    await refused();
    const seat = combobox(form, "Sede");
    await seat.click();
    await seat.fill("forli");
    await page.getByRole("option").filter({ hasText: "Forlì" }).first().click();

    // A prize with one date.
    await tab(form, "Premi").click();
    const period = combobox(form, "Periodo");
    await period.click();
    await page.keyboard.type("01012026");
    await page.keyboard.press("Enter");
    await refused();
    await period.click();
    await period.fill("");
    await page.keyboard.type("0101202631122026");
    await page.keyboard.press("Enter");
    const minimum = form.getByRole("textbox", { name: "Importo minimo" }).first();
    await minimum.click();
    await minimum.fill("2500");
    await page.keyboard.press("Enter");

    await tab(form, "Metodi di pagamento").click();
    await combobox(form, "Metodo di pagamento").click();
    await page.getByRole("option", { name: "Bonifico 30 gg", exact: true }).click();

    await tab(form, "Referenti").click();
    await form.getByRole("textbox", { name: "Nome" }).first().fill("Anna Verdi");
    await page.keyboard.press("Enter");

    // An article row with only the supplier's code.
    await tab(form, "Articoli trattati").click();
    await form.getByRole("textbox", { name: "Codice fornitore" }).first().fill("AV-01");
    await page.keyboard.press("Enter");
    await refused();
    await form.getByRole("button", { name: "Elimina articolo" }).first().click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect.poll(() => form.getByRole("button", { name: "Elimina articolo" }).count()).toBe(1);

    await tab(form, "Altro").click();
    await form.getByLabel("Split payment").check();
    await shoot(page, "fornitore-compilato");
    await saveButton().click();
    await expect.poll(inserts).toBe(1);
    await form.waitFor({ state: "detached" });
    const sent = (await calls(peer, INSERT))[0]?.arguments[0] as Record<string, unknown>;
    expect(sent["business_name"]).toBe(NAME);
    expect(sent["split_payment"]).toBe(true);
    expect(sent["prizes"]).toHaveLength(1);
    expect(sent["payment_methods"]).toHaveLength(1);
    expect(sent["contacts"]).toHaveLength(1);
    expect(sent["articles"]).toHaveLength(0);
    // The list follows the event.
    await filter("prova E2E");
    await rowOf(NAME).waitFor();
  });

  it("shows a supplier read-only, then changes it", async () => {
    await rowOf(NAME).getByRole("button", { name: "Visualizza" }).click();
    const view = await formWindow(page, "Visualizza fornitore");
    await expect.poll(() => view.getByLabel("Ragione sociale", { exact: true }).inputValue()).toBe(NAME);
    expect(await saveButton().count()).toBe(0);
    await shoot(page, "fornitore-visualizza-anagrafica");
    await tab(view, "Premi").click();
    await page.waitForTimeout(350);
    await shoot(page, "fornitore-visualizza");
    expect(await view.locator("tbody tr").filter({ visible: true }).count()).toBe(1);
    expect(await view.getByRole("button", { name: "Elimina premio" }).count()).toBe(0);
    await page.getByRole("button", { name: "Chiudi Visualizza fornitore" }).click();

    await rowOf(NAME).getByRole("button", { name: "Modifica" }).click();
    const edit = await formWindow(page, "Modifica fornitore");
    const phone = edit.getByLabel("Telefono 1", { exact: true });
    await expect.poll(() => edit.getByLabel("Ragione sociale", { exact: true }).inputValue()).toBe(NAME);
    await phone.fill("+39 0543 123456");
    await saveButton().click();
    await expect.poll(async () => (await calls(peer, UPDATE)).length).toBe(1);
    await edit.waitFor({ state: "detached" });
    await expect.poll(() => rowOf(NAME).textContent()).toContain("+39 0543 123456");
  });

  it("keeps its values through a refused save and a save cut off by the connection, then saves", async () => {
    await rowOf(NAME).getByRole("button", { name: "Modifica" }).click();
    const edit = await formWindow(page, "Modifica fornitore");
    await expect.poll(() => edit.getByLabel("Ragione sociale", { exact: true }).inputValue()).toBe(NAME);
    const id = (await lastArguments(peer, "fornitori_form::get_fornitore"))?.[0] as number;
    // Meanwhile another session takes the prize away: the window's prize row is stale.
    const otherSession = async <T>(work: () => Promise<T>): Promise<T> => {
      const other = await openPeerSession(peer.url, "admin", DEMO_PASSWORDS.admin);
      try {
        return await work();
      } finally {
        other.socket.close();
      }
    };
    const storedPhone = (): Promise<string> =>
      otherSession(async () => loadSupplier(await api.fornitori_form.get_fornitore(id)).telephone_1);
    await otherSession(async () => {
      const record = saveSupplier({
        ...loadSupplier(await api.fornitori_form.get_fornitore(id)),
        prizes: [],
      });
      if (record) await api.fornitori_form.update_fornitore(record);
    });
    const phone = edit.getByLabel("Telefono 1", { exact: true });
    await phone.fill("+39 0543 765432");
    await saveButton().click();
    await alertWith(page, "Riga premi").waitFor();
    expect(await alertWith(page, "Riga premi").textContent()).toMatch(/Riga premi \d+ non trovata/);
    expect(await phone.inputValue()).toBe("+39 0543 765432");
    expect(await storedPhone()).toBe("+39 0543 123456");
    await shoot(page, "fornitore-riga-superata");
    await alertWith(page, "Riga premi").getByRole("button").first().click();

    // Without the stale row, the save is held at the peer and the user's sockets drop and stay down.
    await tab(edit, "Premi").click();
    await edit.getByRole("button", { name: "Elimina premio" }).first().click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect.poll(() => edit.getByRole("button", { name: "Elimina premio" }).count()).toBe(1);
    const held = 5_000;
    await peer.control("delay", { path: UPDATE, ms: held });
    await peer.control("hold", { ms: 60_000 });
    const sent = (await calls(peer, UPDATE)).length;
    await saveButton().click();
    const savedAt = Date.now();
    await expect.poll(async () => (await calls(peer, UPDATE)).length).toBe(sent + 1);
    await peer.control("drop", { username: "admin" });
    const notice = page.getByRole("alert").filter({ hasText: "Connessione non disponibile." });
    await notice.first().waitFor();
    expect(await notice.count()).toBe(1);
    await tab(edit, "Anagrafica").click();
    expect(await phone.inputValue()).toBe("+39 0543 765432");
    await notice.first().getByRole("button").first().click();

    // Back on line: the held save never ran (had it run, it would have by now), and the same window saves.
    await peer.control("hold", { ms: 0 });
    await page.waitForTimeout(Math.max(0, savedAt + held + 1_000 - Date.now()));
    expect(await storedPhone()).toBe("+39 0543 123456");
    await expect.poll(() => saveButton().isEnabled(), { timeout: 30_000 }).toBe(true);
    await saveButton().click();
    await edit.waitFor({ state: "detached" });
    await expect.poll(() => rowOf(NAME).textContent(), { timeout: 15_000 }).toContain("+39 0543 765432");
  });

  type Report = { message: string };
  const reports = async () => (await peer.control("state"))["errorReports"] as Report[];

  it("keeps a refused delete's confirmation and reports it, then deletes a free supplier", async () => {
    const before = (await reports()).length;
    await filter("Chimica Lombarda");
    await rowOf("Chimica Lombarda").getByRole("button", { name: "Elimina fornitore" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await alertWith(page, "Il fornitore è collegato a").waitFor();
    await shoot(page, "fornitori-eliminazione-rifiutata");
    await page.getByText(CONFIRM).waitFor();
    await expect.poll(async () => (await reports()).length).toBeGreaterThan(before);
    expect((await reports()).at(-1)?.message).toContain("Il fornitore è collegato a");
    await page.keyboard.press("Escape");
    await page.getByText(CONFIRM).waitFor({ state: "hidden" });

    await filter("prova E2E", true);
    await rowOf(NAME).getByRole("button", { name: "Elimina fornitore" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expectLastCall(peer, DELETE, [expect.any(Number)]);
    await expect.poll(() => list.locator("tbody tr").filter({ hasText: NAME }).count()).toBe(0);
  });

  it("keeps the confirmation and the row of a delete whose announcement misses 15 s", async () => {
    const victim = "Laboratori Trentina S.a.s.";
    const before = (await reports()).length;
    // The peer holds the delete past the client's wait for its announcement, as a server that is slow.
    await peer.control("delay", { path: DELETE, ms: 17_000 });
    await filter("Laboratori Trentina");
    const started = Date.now();
    await rowOf(victim).getByRole("button", { name: "Elimina fornitore" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await alertWith(page, BROADCAST_TIMEOUT).waitFor({ timeout: 25_000 });
    expect(Date.now() - started).toBeGreaterThanOrEqual(14_500);
    expect(await page.getByText(CONFIRM).isVisible()).toBe(true);
    expect(await list.locator("tbody tr").filter({ hasText: victim }).count()).toBe(1);
    await shoot(page, "fornitori-eliminazione-scaduta");
    await expect
      .poll(async () => (await reports()).slice(before).some((r) => r.message.includes(BROADCAST_TIMEOUT)))
      .toBe(true);
    // The peer applies the delete after all: its announcement takes the row away.
    await expect
      .poll(() => list.locator("tbody tr").filter({ hasText: victim }).count(), { timeout: 20_000 })
      .toBe(0);
    expect(await calls(peer, DELETE)).toHaveLength(3);
  });
});
