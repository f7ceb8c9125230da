import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { DEMO_PASSWORDS, openSection, shoot, shownPage } from "../support/app-actions";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  lastArguments,
  openScreenAs,
  shownWindow,
  startScreenSuite,
  type ScreenPage,
} from "../support/screen-suite";

const TITLE = "Automazione impianto";
const STALE = "La configurazione dell'impianto è cambiata: ricaricare prima di salvare";
const EDITOR_FILES = /monaco|editor\.worker|ts\.worker|ScriptEditor|codicon/i;

async function openPlant(page: Page, plant: string): Promise<void> {
  const plants = await openSection(page, "Connessione macchinari");
  await page.mouse.move(900, 700);
  const line = plants.locator("tbody tr[aria-rowindex]").filter({
    has: page.getByRole("cell", { name: plant, exact: true }),
  });
  await line.getByRole("button", { name: "Apri impianto" }).click();
  await shownWindow(page, "Macchine impianto").getByRole("button", { name: "Automazione" }).waitFor();
}

/** From the shown plant's machines, its automation. */
async function openAutomation(page: Page): Promise<Locator> {
  await shownWindow(page, "Macchine impianto").getByRole("button", { name: "Automazione" }).click();
  const window = shownWindow(page, TITLE);
  await window.getByTestId("automation-header").waitFor();
  return window;
}

async function settled(page: Page, name: string): Promise<void> {
  await page.mouse.move(1_150, 90);
  await page.waitForTimeout(500);
  await shoot(page, name);
}

/** Types at the end of the editor's text. */
async function typeAtEnd(page: Page, window: Locator, text: string): Promise<void> {
  await window.locator(".monaco-editor .view-lines").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

async function closeWindow(page: Page, title: string): Promise<void> {
  await page
    .getByRole("button", { name: `Chiudi ${title}` })
    .last()
    .click();
}

/** The error squiggles the code editor draws. */
const squiggles = (window: Locator): Locator => window.locator(".monaco-editor .squiggly-error");

const tabOf = (window: Locator, name: string): Locator => window.getByRole("tab", { name, exact: true });

/** The open dialog titled `title`. */
const dialogOf = (page: Page, title: string): Locator =>
  page.getByRole("dialog").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

async function chooseItem(page: Page, scope: Locator, label: string, item?: string): Promise<void> {
  await scope.getByRole("combobox", { name: label, exact: true }).first().click();
  // The first one that can be chosen (a placeholder of an empty choice cannot).
  const options = page.locator("[role='option']:not([aria-disabled='true'])");
  await (item === undefined ? options.first() : options.filter({ hasText: item }).first()).click();
}

/**
 * Records in the page every state the dialogs' progress bars pass through (their label and value),
 * so that a phase shorter than a poll is not missed.
 */
async function recordProgress(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { progressSeen: string[] }).progressSeen = seen;
    const note = (): void => {
      for (const bar of document.querySelectorAll("[role='dialog'] [role='progressbar'][aria-valuenow]")) {
        const label = document.getElementById(bar.getAttribute("aria-labelledby") ?? "")?.textContent ?? "";
        const state = `${label.trim()}:${bar.getAttribute("aria-valuenow") ?? ""}`;
        if (seen.at(-1) !== state) seen.push(state);
      }
    };
    new MutationObserver(note).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  });
  return () => page.evaluate(() => (window as unknown as { progressSeen: string[] }).progressSeen);
}

describe.skipIf(!peerIsBuilt())("a plant's automation", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let peer: RunningPeer;
  let page: Page;
  const requested: string[] = [];

  beforeAll(async () => {
    suite = await startScreenSuite("admin", ["Connessione macchinari"]);
    ({ peer, page } = suite);
    page.on("request", (request) => requested.push(request.url()));
  });
  afterEach(async () => {
    // A case that failed with a dialog open leaves it to the next one closed.
    for (let open = 0; open < 3 && (await page.getByRole("dialog").count()) > 0; open++)
      await page.keyboard.press("Escape");
  });
  afterAll(async () => {
    await suite?.close();
  });

  it("shows the plant, its agent and how its script runs, then the script in the editor", async () => {
    await openPlant(page, "Linea 1");
    expect(requested.filter((url) => EDITOR_FILES.test(url))).toEqual([]);
    const window = await openAutomation(page);
    const header = window.getByTestId("automation-header");
    await expect.poll(() => header.getByTestId("agent-status").textContent()).toBe("Collegato");
    await expect.poll(() => header.getByTestId("script-state").textContent()).toBe("In esecuzione");
    await window.getByTestId("script-editor").locator(".monaco-editor").waitFor();
    expect(requested.some((url) => EDITOR_FILES.test(url))).toBe(true);
    await window.getByText("leggiContatore", { exact: true }).first().waitFor();
    await settled(page, "automation-header");
  });

  it("marks a type error, and a plug-in's import only once the plug-in is switched off", async () => {
    const window = shownPage(page, TITLE);
    await typeAtEnd(page, window, '\nconst conteggio: number = "dieci";');
    await expect.poll(() => squiggles(window).count(), { timeout: 40_000 }).toBe(1);
    await shoot(page, "automation-type-error");
    await tabOf(window, "Plugin").click();
    await window.getByRole("checkbox", { name: "Abilita contatori" }).click();
    await tabOf(window, "Script").click();
    // The import and the use of the library it no longer finds.
    await expect.poll(() => squiggles(window).count(), { timeout: 40_000 }).toBeGreaterThan(1);
    await tabOf(window, "Plugin").click();
    await window.getByRole("checkbox", { name: "Abilita contatori" }).click();
    await tabOf(window, "Script").click();
    await expect.poll(() => squiggles(window).count(), { timeout: 40_000 }).toBe(1);
  });

  it("follows the page's dark theme", async () => {
    const window = shownPage(page, TITLE);
    const background = () =>
      window
        .locator(".monaco-editor .monaco-editor-background")
        .evaluate((e) => getComputedStyle(e).backgroundColor);
    const light = await background();
    await page.evaluate(() => document.body.classList.add("__theme-dark__"));
    await expect.poll(background).not.toBe(light);
    await settled(page, "automation-dark");
    await page.evaluate(() => document.body.classList.remove("__theme-dark__"));
    await expect.poll(background).toBe(light);
    await closeWindow(page, TITLE);
  });

  it("adds a file only on a free relative path of a script, and keeps the entry file", async () => {
    await openPlant(page, "Linea 1");
    const window = await openAutomation(page);
    await window.getByTestId("script-editor").locator(".monaco-editor").waitFor();
    const remove = window.getByRole("button", { name: "Rimuovi file" });
    expect(await remove.isDisabled()).toBe(true);
    await window.getByRole("button", { name: "Nuovo file" }).click();
    const dialog = dialogOf(page, "Nuovo file");
    const path = dialog.getByLabel("Percorso");
    const save = dialog.getByRole("button", { name: "Salva" });
    const refused = [
      "/a.ts",
      "a/../b.ts",
      "./a.ts",
      "a.tsx",
      "a b.ts",
      "ricette.ts",
      `${"a".repeat(510)}.ts`,
    ];
    for (const text of refused) {
      // The field takes its text when it is left.
      await path.fill(text);
      await path.blur();
      await expect.poll(() => save.isDisabled(), { message: text }).toBe(true);
    }
    await path.fill("src/a.ts");
    await path.blur();
    await expect.poll(() => save.isEnabled()).toBe(true);
    await settled(page, "automation-new-file");
    await save.click();
    await dialog.waitFor({ state: "hidden" });
    const file = window.getByRole("combobox", { name: "File", exact: true });
    await expect.poll(() => file.innerText()).toContain("src/a.ts");
    await expect.poll(() => remove.isEnabled()).toBe(true);
    // Removing the shown file shows the entry again.
    await remove.click();
    await expect.poll(() => file.innerText()).toContain("main.ts");
    expect(await remove.isDisabled()).toBe(true);
    // Closing discards the edits.
    await closeWindow(page, TITLE);
  });

  it("installs a plug-in on the plant's agent, switches it on with discovered settings and saves only the plug-ins", async () => {
    await openPlant(page, "Linea 1");
    const window = await openAutomation(page);
    await tabOf(window, "Plugin").click();
    const rows = window.getByTestId("plugin-binding");
    await rows.first().waitFor();
    const before = await rows.count();
    const install = window.getByRole("button", { name: "Installa plugin" });
    await expect.poll(() => install.isEnabled()).toBe(true);
    await settled(page, "automation-plugins");
    await install.click();
    const dialog = dialogOf(page, "Installa plugin");
    await chooseItem(page, dialog, "Plugin", "Connettore Modbus");
    expect(await dialog.getByLabel("Nome configurazione").inputValue()).toBe("modbus");
    const progress = await recordProgress(page);
    const start = dialog.getByRole("button", { name: "Installa", exact: true });

    // Stopped while it downloads: the list stays as it was.
    await start.click();
    const bar = dialog.locator("[role='progressbar'][aria-valuenow]");
    await expect.poll(async () => Number(await bar.getAttribute("aria-valuenow"))).toBeGreaterThan(0);
    await dialog.getByRole("button", { name: "Interrompi" }).click();
    await expect.poll(() => bar.count()).toBe(0);
    await start.waitFor();
    expect(await rows.count()).toBe(before);

    // Installed at the second try: queued, downloading, verifying, then the new binding.
    await page.evaluate(() => (window as unknown as { progressSeen: string[] }).progressSeen.splice(0));
    await start.click();
    await expect.poll(async () => Number(await bar.getAttribute("aria-valuenow"))).toBeGreaterThan(0);
    await shoot(page, "automation-install");
    await dialog.waitFor({ state: "hidden", timeout: 20_000 });
    const phases = await progress();
    expect(phases[0]).toBe("Connettore Modbus:0");
    const downloading = phases.findIndex((phase) => /^Connettore Modbus:[1-9]/.test(phase));
    const verifying = phases.findIndex((phase) => phase.startsWith("Verifica Connettore Modbus:"));
    expect(downloading, phases.join(", ")).toBeGreaterThan(0);
    expect(verifying, phases.join(", ")).toBeGreaterThan(downloading);
    await expect.poll(() => rows.count()).toBe(before + 1);
    const modbus = rows.filter({ hasText: "Connettore Modbus (modbus)" });

    // Switched on once the agent reports it installed: its settings open, with options the agent found.
    const toggle = modbus.getByRole("checkbox", { name: "Abilita modbus" });
    await expect.poll(() => toggle.isEditable(), { timeout: 15_000 }).toBe(true);
    await toggle.click();
    const settings = dialogOf(page, "Connettore Modbus");
    await chooseItem(page, settings, "Porta seriale");
    await chooseItem(page, settings, "Ricetta");
    await expect
      .poll(() => settings.getByRole("combobox", { name: "Porta seriale" }).innerText())
      .not.toBe("");
    await settled(page, "automation-settings");
    await settings.getByRole("button", { name: "Salva" }).click();
    await settings.waitFor({ state: "hidden" });
    expect(await toggle.isChecked()).toBe(true);

    const saves = (await lastArguments(peer, "runtime_agents::save_plant")) ?? [];
    await page.getByRole("button", { name: "Salva", exact: true }).click();
    await expect
      .poll(async () => (await lastArguments(peer, "runtime_agents::save_plant")) ?? [])
      .not.toEqual(saves);
    const [plantId, , patchText] = (await lastArguments(peer, "runtime_agents::save_plant")) ?? [];
    expect(plantId).toBe(1);
    const patch = JSON.parse(String(patchText)) as {
      plugins: { pluginId: string; enabled: boolean; configuration: Record<string, unknown> }[];
    };
    expect(Object.keys(patch)).toEqual(["plugins"]);
    const saved = patch.plugins.find((b) => b.pluginId === "modbus");
    expect(saved?.enabled).toBe(true);
    expect(Object.keys(saved?.configuration ?? {})).toEqual(expect.arrayContaining(["porta", "ricetta"]));
    await expect.poll(() => page.getByRole("button", { name: "Salva", exact: true }).isDisabled()).toBe(true);

    // Another session saves the plant first: this save is refused, and the edit stays.
    await toggle.click();
    const other = await openPeerSession(peer.url, "admin", DEMO_PASSWORDS.admin);
    try {
      const current = await api.runtime_agents.get_plant(1);
      await api.runtime_agents.save_plant(1, current.revision, '{"assignment":{"agentId":1,"enabled":true}}');
    } finally {
      other.socket.close();
    }
    await page.getByRole("button", { name: "Salva", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: STALE }).first().waitFor();
    expect(await toggle.isChecked()).toBe(false);
    expect(await page.getByRole("button", { name: "Salva", exact: true }).isEnabled()).toBe(true);
  });

  it("shows the agent gone off line, and a failed project's error with its detail", async () => {
    const window = shownWindow(page, TITLE);
    await window.waitFor();
    const status = window.getByTestId("automation-header").getByTestId("agent-status");
    await peer.control("rows", { table: "agent_disconnections", rows: [{ agent_id: 1 }] });
    await expect.poll(() => status.textContent(), { timeout: 15_000 }).toBe("Scollegato");
    await closeWindow(page, TITLE);
    await openPlant(page, "Linea 2");
    const second = await openAutomation(page);
    const state = second.getByTestId("automation-header").getByTestId("script-state");
    await expect.poll(() => state.textContent()).toBe("Errore");
    const detail = "ReferenceError: pompa is not defined (main.ts:12)";
    expect(await state.getAttribute("title")).toBe(detail);
    expect(await second.getByTestId("script-detail").textContent()).toBe(detail);
    await settled(page, "automation-failed");
    await closeWindow(page, TITLE);
  });

  it("shows a reader the automation without letting it change anything", async () => {
    const reader = await openScreenAs(peer, "automazione_lettura", "Connessione macchinari");
    try {
      const readerPage = reader.page;
      await openPlant(readerPage, "Linea 1");
      const window = await openAutomation(readerPage);
      await window.locator(".monaco-editor").waitFor();
      await window.getByText("leggiContatore", { exact: true }).first().waitFor();
      expect(await window.getByRole("button", { name: "Nuovo file" }).count()).toBe(0);
      await typeAtEnd(readerPage, window, "// nota");
      expect(await window.getByText("// nota").count()).toBe(0);
      expect(await readerPage.getByRole("button", { name: "Salva", exact: true }).count()).toBe(0);
      await settled(readerPage, "automation-readonly");
      await tabOf(window, "Plugin").click();
      await window.getByTestId("plugin-binding").first().waitFor();
      expect(await window.getByRole("button", { name: "Installa plugin" }).count()).toBe(0);
    } finally {
      await reader.app.close();
    }
  });
});
