import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

const TITLE = "Automazione impianto";
const EDITOR_FILES = /monaco|editor\.worker|ts\.worker|ScriptEditor|codicon/i;

async function openPlant(page: Page, plant: string): Promise<void> {
  const plants = await openSection(page, "Connessione macchinari");
  await page.mouse.move(900, 700);
  const line = plants.locator("tbody tr[aria-rowindex]").filter({
    has: page.getByRole("cell", { name: plant, exact: true }),
  });
  await line.getByRole("button", { name: "Apri impianto" }).click();
  await shownPage(page, "Macchine impianto").getByRole("button", { name: "Automazione" }).waitFor();
}

/** From the shown plant's machines, its automation. */
async function openAutomation(page: Page): Promise<Locator> {
  await shownPage(page, "Macchine impianto").getByRole("button", { name: "Automazione" }).click();
  const window = shownPage(page, TITLE);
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

describe.skipIf(!peerIsBuilt())("a plant's automation", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  const requested: string[] = [];

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    page.on("request", (request) => requested.push(request.url()));
    await loginAs(page, "admin");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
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

  it("shows a reader the automation without letting it change anything", async () => {
    const reader = await openApp(peer);
    try {
      const readerPage = reader.page;
      await loginAs(readerPage, "automazione_lettura");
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
      await reader.close();
    }
  });
});
