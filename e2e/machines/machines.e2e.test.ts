import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { wireText } from "../../src/tavix/wire";
import { DEMO_PASSWORDS, navigation, shownPage } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { shownWindow, startScreenSuite } from "../support/screen-suite";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  argumentsOf,
  choose,
  dialog,
  EXPORT,
  expectLastCall,
  firstCells,
  NONE,
  row,
  rows,
  settledShot,
  some,
  STATUS,
  toasts,
} from "./support";

const BROADCAST_TIMEOUT = "Timed out waiting for the server cache invalidation broadcast";

// The plants, machines and presets a new user meets, and what they do with them, on the peer's demo data.
/** The text box of the machine editor's variable n (its label also carries the required mark). */
const variable = (editor: Locator, n: number): Locator =>
  editor.getByRole("textbox", { name: new RegExp(`^Variabile ${n}\\b`) });

describe.skipIf(!peerIsBuilt())("the machine screens", () => {
  let peer: RunningPeer;
  let page: Page;
  let plants: Locator;
  let close: () => Promise<void>;

  const machinesPage = (): Locator => shownPage(page, "Macchine impianto");
  const detailsPage = (): Locator => shownWindow(page, "Dettaglio macchina");

  /** The plant editor opened from the plants' page, with a name and a location filled in. */
  const newPlant = async (name: string, location: string): Promise<Locator> => {
    await plants.getByRole("button", { name: "Nuovo impianto" }).click();
    const editor = dialog(page, "Nuovo impianto");
    await editor.waitFor();
    await editor.getByLabel("Nome impianto").fill(name);
    await editor.getByLabel("Nome impianto").press("Tab");
    await choose(editor, "Ubicazione", location);
    return editor;
  };

  beforeAll(async () => {
    const suite = await startScreenSuite("admin", ["Connessione macchinari"]);
    ({ peer, page, close } = suite);
    plants = suite.section;
    await row(plants, "Linea 1").waitFor();
  });
  afterAll(async () => {
    await close?.();
  });

  it("lists the plants and filters them by location", async () => {
    expect(await firstCells(plants)).toEqual([
      "Linea 1",
      "Linea 2",
      "Linea 3",
      "Linea 4",
      "Reparto miscelazione",
      "Confezionamento bustine",
    ]);
    await settledShot(page, "macchinari-impianti");
    await choose(plants, "Ubicazione", "Spedizioni");
    await expect.poll(() => firstCells(plants)).toEqual(["Confezionamento bustine"]);
    await choose(plants, "Ubicazione", "Tutte");
    await plants.getByLabel("Impianto", { exact: true }).fill("linea");
    await plants.getByLabel("Impianto", { exact: true }).press("Enter");
    await expect.poll(() => firstCells(plants)).toEqual(["Linea 1", "Linea 2", "Linea 3", "Linea 4"]);
    await plants.getByLabel("Impianto", { exact: true }).fill("");
    await plants.getByLabel("Impianto", { exact: true }).press("Enter");
  });

  it("creates a plant, listed once the change is announced", async () => {
    await plants.getByRole("button", { name: "Nuovo impianto" }).click();
    const editor = dialog(page, "Nuovo impianto");
    await editor.waitFor();
    const save = editor.getByRole("button", { name: "Salva" });
    expect(await save.isDisabled()).toBe(true);
    await editor.getByLabel("Nome impianto").fill("Linea 5");
    await editor.getByLabel("Nome impianto").press("Tab");
    await choose(editor, "Ubicazione", "Magazzino centrale");
    await settledShot(page, "macchinari-impianto-editor");
    await save.click();
    await editor.waitFor({ state: "hidden" });
    await row(plants, "Linea 5").waitFor();
    expect(await row(plants, "Linea 5").textContent()).toContain("Magazzino centrale");
    await expectLastCall(peer, "save_plant", [{ id: NONE, location_id: 1, name: "Linea 5" }]);
  });

  it("keeps a refused plant's input in its editor, with the peer's message once", async () => {
    const message = "Ubicazione 1 non trovata";
    await peer.control("fail", { path: "machine_configuration::save_plant", code: 15, message });
    const editor = await newPlant("Linea 6", "Magazzino centrale");
    await editor.getByRole("button", { name: "Salva" }).click();
    await expect.poll(() => toasts(page, message).count(), { timeout: 15_000 }).toBe(1);
    await page.waitForTimeout(500);
    expect(await toasts(page, message).count()).toBe(1);
    expect(await editor.getByLabel("Nome impianto").inputValue()).toBe("Linea 6");
    expect(await row(plants, "Linea 6").count()).toBe(0);
    await editor.getByRole("button", { name: "Chiudi" }).first().click();
    await editor.waitFor({ state: "hidden" });
  });

  it("keeps the plant editor's input when the change is not announced within 15 s", async () => {
    // The peer holds the save past the client's wait for its announcement, as a server that is slow.
    await peer.control("delay", { path: "machine_configuration::save_plant", ms: 17_000 });
    const editor = await newPlant("Linea 7", "Spedizioni");
    const started = Date.now();
    await editor.getByRole("button", { name: "Salva" }).click();
    await expect.poll(() => toasts(page, BROADCAST_TIMEOUT).count(), { timeout: 25_000 }).toBe(1);
    expect(Date.now() - started).toBeGreaterThanOrEqual(14_500);
    expect(await editor.getByLabel("Nome impianto").inputValue()).toBe("Linea 7");
    await expect.poll(() => editor.getByRole("button", { name: "Salva" }).isDisabled()).toBe(false);
    // The save the peer held runs after all: its announcement lists the plant, and no second toast shows.
    await row(plants, "Linea 7").waitFor({ timeout: 15_000 });
    expect(await toasts(page, BROADCAST_TIMEOUT).count()).toBeLessThanOrEqual(1);
    await editor.getByRole("button", { name: "Chiudi" }).first().click();
    await editor.waitFor({ state: "hidden" });
  });

  it("shows a plant's machines with their badges and filters them by connection", async () => {
    await row(plants, "Linea 1").getByRole("button", { name: "Apri impianto" }).click();
    const machines = machinesPage();
    await row(machines, "Riempitrice 1").waitFor();
    await expect.poll(() => row(machines, "Riempitrice 1").textContent()).toContain("Online");
    expect(await row(machines, "Tappatrice 1").textContent()).toContain("Offline");
    // Status 2 counts as offline; a machine the server has no row for shows no badge.
    expect(await row(machines, "Etichettatrice 1").textContent()).toContain("Offline");
    const unknown = (await row(machines, "Comprimitrice 1").textContent()) ?? "";
    expect(unknown).not.toMatch(/Online|Offline/);
    await settledShot(page, "macchinari-macchine");
    await choose(machines, "Connessione", "Offline");
    await expect.poll(() => firstCells(machines)).toEqual(["Tappatrice 1", "Etichettatrice 1"]);
    await choose(machines, "Connessione", "Online");
    await expect.poll(() => firstCells(machines)).toEqual(["Riempitrice 1", "Astucciatrice 1"]);
    await choose(machines, "Connessione", "Tutte");
    await expect.poll(async () => (await firstCells(machines)).length).toBe(5);
  });

  it("exports the machines as the table shows them", async () => {
    const machines = machinesPage();
    // Without the file picker the browser downloads the file.
    await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = page.waitForEvent("download");
    await machines.getByRole("button", { name: "Esporta" }).first().click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    expect((await download).suggestedFilename()).toBe("Macchine Linea 1.xlsx");
    await expect.poll(async () => (await calls(peer, EXPORT)).length).toBe(1);
    const [call] = await calls(peer, EXPORT);
    expect(call?.arguments[0]).toMatchObject({
      name: "Macchine Linea 1",
      columns: [
        {
          name: "Macchina",
          strings: [
            { value: "Riempitrice 1" },
            { value: "Tappatrice 1" },
            { value: "Etichettatrice 1" },
            { value: "Comprimitrice 1" },
            { value: "Astucciatrice 1" },
          ],
        },
        { name: "Configurazioni" },
        {
          strings: [
            { value: "Online" },
            { value: "Offline" },
            { value: "Offline" },
            { value: "" },
            { value: "Online" },
          ],
        },
      ],
    });
  });

  it("refuses repeated variable names, then creates the machine", async () => {
    const machines = machinesPage();
    await machines.getByRole("button", { name: "Nuova macchina" }).click();
    const editor = dialog(page, "Nuova macchina (Linea 1)");
    await editor.waitFor();
    await editor.getByLabel("Nome macchina").fill("Dosatrice 1");
    await editor.getByRole("button", { name: "Aggiungi variabile" }).click();
    await editor.getByRole("button", { name: "Aggiungi variabile" }).click();
    await variable(editor, 1).fill("Velocità nastro");
    await variable(editor, 2).fill("Velocità nastro ");
    await variable(editor, 2).press("Tab");
    const warning = editor.getByText("Inserisci nomi di variabile non vuoti e senza duplicati.");
    await warning.waitFor();
    const save = editor.getByRole("button", { name: "Salva" });
    expect(await save.isDisabled()).toBe(true);
    await settledShot(page, "macchinari-macchina-editor");
    await variable(editor, 2).fill("Pressione");
    await variable(editor, 2).press("Tab");
    await warning.waitFor({ state: "hidden" });
    // Adding a third keeps what was typed, and removing it gives the two back.
    await editor.getByRole("button", { name: "Aggiungi variabile" }).click();
    expect(await variable(editor, 1).inputValue()).toBe("Velocità nastro");
    await editor.getByRole("button", { name: "Rimuovi variabile 3" }).click();
    await save.click();
    await editor.waitFor({ state: "hidden" });
    await row(machines, "Dosatrice 1").waitFor();
    await expectLastCall(peer, "save_machine", [
      { id: NONE, plant_id: 1, name: "Dosatrice 1", variable_names: ["Velocità nastro", "Pressione"] },
    ]);
  });

  it("shows a machine's live values, changing by themselves, and polls only while shown", async () => {
    await row(machinesPage(), "Riempitrice 1").getByRole("button", { name: "Apri macchina" }).click();
    const details = detailsPage();
    const pieces = row(details, "Pezzi prodotti");
    await pieces.waitFor();
    await expect.poll(async () => (await pieces.locator("td").nth(1).textContent()) ?? "").not.toBe("");
    const first = await pieces.locator("td").nth(1).textContent();
    await expect
      .poll(async () => pieces.locator("td").nth(1).textContent(), { timeout: 12_000 })
      .not.toBe(first);
    // Defined, reported and logged names all have a row.
    expect(await firstCells(details)).toEqual([
      "Livello serbatoio",
      "Pezzi prodotti",
      "Stato ciclo",
      "Temperatura forno",
      "Umidità ambiente",
      "Velocità nastro",
    ]);
    await settledShot(page, "macchinari-variabili");
    // The plants' page in front: no window polls.
    await navigation(page).getByRole("button", { name: "Connessione macchinari", exact: true }).click();
    await page.mouse.move(900, 700);
    await plants.waitFor();
    await page.waitForTimeout(500);
    const before = (await calls(peer, STATUS)).length;
    await page.waitForTimeout(6_000);
    expect((await calls(peer, STATUS)).length).toBe(before);
    await page.getByRole("button", { name: "Dettaglio macchina", exact: true }).first().click();
    await details.waitFor();
    await expect
      .poll(async () => (await calls(peer, STATUS)).length, { timeout: 12_000 })
      .toBeGreaterThan(before);
  });

  it("goes on polling the live state through failing and slow answers, one notice per text", async () => {
    const pieces = row(detailsPage(), "Pezzi prodotti");
    await page.evaluate((event) => {
      const seen: string[] = [];
      Object.assign(window, { presentedErrors: seen });
      window.addEventListener(event, (e) => seen.push(String((e as CustomEvent<unknown>).detail)));
    }, "vantrel:rpc-error");
    const presented = (): Promise<string[]> =>
      page.evaluate(() => (window as unknown as { presentedErrors: string[] }).presentedErrors);
    const statusCalls = async (): Promise<number> => (await calls(peer, STATUS)).length;
    const unreachable = "Impianto non raggiungibile";
    const timeout = "Lettura dal controllore scaduta";
    // Two polls in a row fail with one text, the next with another: one notice each.
    for (const message of [unreachable, unreachable, timeout]) {
      const before = await statusCalls();
      await peer.control("fail", { path: STATUS, code: 15, message });
      await expect.poll(statusCalls, { timeout: 12_000 }).toBeGreaterThan(before);
    }
    await expect.poll(presented).toEqual([unreachable, timeout]);
    expect(await toasts(page, unreachable).count()).toBe(1);
    // The polls that follow answer again, and the values move on.
    const last = await pieces.locator("td").nth(1).textContent();
    await expect.poll(() => pieces.locator("td").nth(1).textContent(), { timeout: 12_000 }).not.toBe(last);

    // A slow answer: the ticks while it pends send nothing, and polling goes on after it.
    const slowFrom = await statusCalls();
    await peer.control("delay", { path: STATUS, ms: 9_000 });
    await expect.poll(statusCalls, { timeout: 12_000 }).toBe(slowFrom + 1);
    await page.waitForTimeout(8_000);
    expect(await statusCalls()).toBe(slowFrom + 1);
    await expect.poll(statusCalls, { timeout: 12_000 }).toBeGreaterThan(slowFrom + 1);
    expect(await presented()).toEqual([unreachable, timeout]);
  });

  it("sets a variable's logging mode and interval", async () => {
    const details = detailsPage();
    await details.getByRole("button", { name: "Registrazione Velocità nastro" }).click();
    const editor = dialog(page, "Registrazione variabile");
    await editor.waitFor();
    await choose(editor, "Registrazione", "Variazioni con intervallo minimo");
    const interval = editor.getByLabel("Intervallo minimo (s)");
    expect(await interval.inputValue()).toBe("1");
    await interval.fill("30");
    await interval.press("Tab");
    await settledShot(page, "macchinari-registrazione");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    await expect
      .poll(() => row(details, "Velocità nastro").textContent())
      .toContain("Variazioni con intervallo minimo (30 s)");
    await expectLastCall(peer, "save_logging", [1, "Velocità nastro", 2, 30]);
    // Mode 1 sends no interval, whatever the entry held.
    await details.getByRole("button", { name: "Registrazione Temperatura forno" }).click();
    await editor.waitFor();
    expect(await editor.getByLabel("Intervallo minimo (s)").inputValue()).toBe("60");
    await choose(editor, "Registrazione", "A ogni variazione");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    await expectLastCall(peer, "save_logging", [1, "Temperatura forno", 1, 0]);
    await expect.poll(() => row(details, "Temperatura forno").textContent()).toContain("A ogni variazione");
  });

  it("duplicates a preset", async () => {
    const details = detailsPage();
    await details.getByRole("tab", { name: "Configurazioni" }).click();
    await row(details, "Flacone 250 ml").waitFor();
    await settledShot(page, "macchinari-configurazioni");
    await row(details, "Flacone 250 ml").getByRole("button", { name: "Duplica configurazione" }).click();
    const editor = dialog(page, "Nuova configurazione (Riempitrice 1)");
    await editor.waitFor();
    expect(await editor.getByLabel("Nome configurazione").inputValue()).toBe("Flacone 250 ml (copia)");
    expect(await editor.getByLabel("Temperatura forno", { exact: true }).inputValue()).toBe("180");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    await row(details, "Flacone 250 ml (copia)").waitFor();
    const [saved] = (await argumentsOf(peer, "save_preset")).at(-1) as [Record<string, unknown>];
    expect(saved).toMatchObject({ id: NONE, machine_id: 1, name: "Flacone 250 ml (copia)" });
    expect(saved["values"]).toEqual([
      { name: "Temperatura forno", value: "180" },
      { name: "Velocità nastro", value: "12,5" },
      { name: "Pezzi prodotti", value: "0" },
      { name: "Stato ciclo", value: "In lavorazione" },
    ]);
  });

  it("reads alarms only on their tab", async () => {
    const details = detailsPage();
    expect(await argumentsOf(peer, "get_alarms")).toEqual([]);
    await details.getByRole("tab", { name: "Allarmi" }).click();
    await row(details, "Temperatura fuori soglia").waitFor();
    const states = await rows(details).locator("td:nth-child(2)").allTextContents();
    expect(states.every((state) => state === "Attivo" || state === "Rientrato")).toBe(true);
    await settledShot(page, "macchinari-allarmi");
    await expect
      .poll(async () => (await argumentsOf(peer, "get_alarms")).length, { timeout: 12_000 })
      .toBe(2);
    await details.getByRole("tab", { name: "Storico" }).click();
    const after = (await argumentsOf(peer, "get_alarms")).length;
    await page.waitForTimeout(6_000);
    expect((await argumentsOf(peer, "get_alarms")).length).toBe(after);
  });

  it("pages the history from the newest rows", async () => {
    const details = detailsPage();
    await expectLastCall(peer, "get_history", [1, NONE, ""]);
    await rows(details).first().waitFor();
    expect(await rows(details).count()).toBe(50);
    // A reading lost to a connection fault shows as such.
    expect(await details.getByText("Errore di connessione").count()).toBeGreaterThan(0);
    const newer = details.getByRole("button", { name: "Più recenti" });
    expect(await newer.isDisabled()).toBe(true);
    await settledShot(page, "macchinari-storico");
    await details.getByRole("button", { name: "Precedenti" }).click();
    // The newest page holds ids 20000 to 19951: the next asks for what is older than the last.
    await expectLastCall(peer, "get_history", [1, some(19951), ""]);
    await expect.poll(() => newer.isDisabled()).toBe(false);
    // Typing goes back to the newest rows.
    await details.getByLabel("Variabile", { exact: true }).fill("forno");
    await details.getByLabel("Variabile", { exact: true }).press("Enter");
    await expectLastCall(peer, "get_history", [1, NONE, "forno"]);
    await expect
      .poll(async () => new Set(await rows(details).locator("td:nth-child(2)").allTextContents()))
      .toEqual(new Set(["Temperatura forno"]));
  });
  it("empties an open machine's window once the machine is deleted", async () => {
    await page.getByRole("button", { name: "Macchine impianto", exact: true }).first().click();
    const machines = machinesPage();
    await machines.waitFor();
    await row(machines, "Dosatrice 1").getByRole("button", { name: "Apri macchina" }).click();
    // The second machine window: its title is told apart in its label.
    const details = shownWindow(page, "Dettaglio macchina (2)");
    await row(details, "Pressione").waitFor();
    // Its alarms are polled while their tab is selected.
    const alarmReads = (await argumentsOf(peer, "get_alarms")).length;
    await details.getByRole("tab", { name: "Allarmi" }).click();
    await expect.poll(async () => (await argumentsOf(peer, "get_alarms")).length).toBeGreaterThan(alarmReads);
    const [id] = (await argumentsOf(peer, "get_alarms")).at(-1) as [number];
    expect(id).toBeGreaterThan(30);
    // Every notice shown from here on is kept, however soon it fades.
    await page.evaluate(() => {
      const shown = new Set<Element>();
      // Read when asked: a notice may be added before its text is.
      Object.assign(window, {
        shownAlerts: () => [...shown].map((alert) => alert.textContent?.trim() ?? "").filter(Boolean),
      });
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node instanceof HTMLElement)
              for (const alert of [node, ...node.querySelectorAll("[role='alert']")])
                if (alert.getAttribute("role") === "alert") shown.add(alert);
      }).observe(document.body, { childList: true, subtree: true });
    });
    // Back in the plant's window, the machine is deleted after its confirmation.
    await page.getByRole("button", { name: "Macchine impianto", exact: true }).first().click();
    await machines.waitFor();
    await row(machines, "Dosatrice 1").getByRole("button", { name: "Elimina macchina" }).click();
    await page.getByText("Eliminare “Dosatrice 1”?").waitFor();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await row(machines, "Dosatrice 1").waitFor({ state: "detached" });
    expect(await argumentsOf(peer, "delete_machine")).toEqual([[id]]);
    // Its window stays open on an empty page, and asks nothing more about the machine.
    await page.getByRole("button", { name: "Dettaglio macchina", exact: true }).last().click();
    await details.waitFor();
    await expect.poll(() => details.getByRole("tab").count()).toBe(0);
    expect(await details.locator("table").count()).toBe(0);
    expect(await details.getByRole("button", { name: "Impostazioni macchina" }).count()).toBe(0);
    const before = (await calls(peer)).length;
    await page.waitForTimeout(6_000);
    const later = (await calls(peer)).slice(before).filter((call) => call.arguments[0] === id);
    expect(later.map((call) => call.path)).toEqual([]);
    // Its reads that crossed the deletion answered empty: no notice named the machine.
    expect(
      await page.evaluate(() => (window as unknown as { shownAlerts: () => string[] }).shownAlerts()),
    ).toEqual([]);
  });

  // Last: the store goes back to its seed, which no other case expects.
  it("empties an open plant's window once the plant is gone, keeping its editor", async () => {
    await navigation(page).getByRole("button", { name: "Connessione macchinari", exact: true }).click();
    await row(plants, "Linea 7").getByRole("button", { name: "Apri impianto" }).click();
    // A later window of one title is told apart in its label.
    const machines = shownWindow(page, "Macchine impianto");
    await machines.getByLabel("Impianto", { exact: true }).waitFor();
    expect(await machines.getByLabel("Impianto", { exact: true }).inputValue()).toBe("Linea 7");
    const create = machines.getByRole("button", { name: "Nuova macchina" });
    expect(await create.isDisabled()).toBe(false);
    // No endpoint deletes a plant: going back to the seed removes the one made here, and the
    // announcement reads the catalog again.
    await peer.control("reset");
    await peer.control("event", { domains: ["machine-configuration"] });
    await expect.poll(() => create.isDisabled(), { timeout: 15_000 }).toBe(true);
    expect(await machines.getByLabel("Impianto", { exact: true }).count()).toBe(0);
    expect(await machines.locator("table").count()).toBe(0);
    // The editor stays mounted: the page's actions are still there, only disabled.
    expect(await machines.getByRole("button", { name: "Automazione" }).count()).toBe(1);
    await settledShot(page, "macchinari-impianto-rimosso");
  });

  it("deletes the machine its confirmation named, though another session deleted it meanwhile", async () => {
    await navigation(page).getByRole("button", { name: "Connessione macchinari", exact: true }).click();
    await row(plants, "Linea 2").getByRole("button", { name: "Apri impianto" }).click();
    const machines = shownWindow(page, "Macchine impianto");
    await row(machines, "Riempitrice 2").waitFor();
    expect((await firstCells(machines)).slice(0, 2)).toEqual(["Riempitrice 2", "Tappatrice 2"]);
    await row(machines, "Riempitrice 2").getByRole("button", { name: "Elimina macchina" }).click();
    await page.getByText("Eliminare “Riempitrice 2”?").waitFor();
    const before = (await argumentsOf(peer, "delete_machine")).length;
    // Another session deletes it: the list read again shows Tappatrice 2 in its row.
    const other = await openPeerSession(peer.url, "admin", DEMO_PASSWORDS.admin);
    let id: number | undefined;
    try {
      const catalog = await api.machine_configuration.get_catalog();
      for (let i = 0; i < catalog.machines.length; i++) {
        const machine = catalog.machines.get(i);
        if (wireText(machine.name) === "Riempitrice 2") id = machine.id;
      }
      if (id === undefined) throw new Error("Riempitrice 2 is not in the catalog");
      await api.machine_configuration.delete_machine(id);
    } finally {
      other.socket.close();
    }
    await row(machines, "Riempitrice 2").waitFor({ state: "detached" });
    expect((await firstCells(machines))[0]).toBe("Tappatrice 2");
    await settledShot(page, "macchinari-eliminazione-altrui");
    expect(await page.getByText("Eliminare “Riempitrice 2”?").isVisible()).toBe(true);
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect.poll(async () => (await argumentsOf(peer, "delete_machine")).length).toBe(before + 2);
    expect((await argumentsOf(peer, "delete_machine")).slice(before)).toEqual([[id], [id]]);
    await page.waitForTimeout(1_000);
    expect((await firstCells(machines))[0]).toBe("Tappatrice 2");
  });
});
