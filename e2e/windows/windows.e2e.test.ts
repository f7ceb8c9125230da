import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { PERMISSION_DENIED_TEXT } from "../../src/remote-services/withPermission";
import { ALL_WINDOWS } from "../../src/windows/allWindows";
import { NOT_FOUND_TEXT, PENDING_PAGE_TEXT } from "../../src/windows/defineAppWindow";
import { exampleArguments } from "../../src/windows/windowArguments";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildApplication } from "../support/build-application";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { ADMIN } from "../session/support";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));
const FIXTURE = fileURLToPath(new URL("../fixtures/windows", import.meta.url));
const SCREENS = join(ROOT, "build/test-results/screens");
const GUEST = Object.freeze({ username: "ospite", password: "ospite-demo" });

const SECTIONS: readonly (readonly [entry: string, window: string])[] = [
  ["Articoli", "Articoli"],
  ["Fornitori", "Fornitori"],
  ["Ordini a fornitore", "Ordini a fornitore"],
  ["Produzione", "Produzione"],
  ["Clienti", "Clienti"],
  ["Ordini da cliente", "Ordini da cliente"],
  ["Connessione macchinari", "Connessione macchinari"],
  ["Statistiche", "Inventario"],
];
const REGISTRIES = [
  "Comuni",
  "Agenti",
  "Metodi di pagamento",
  "Ubicazioni",
  "Gruppi clienti",
  "Classificazione clienti",
  "Classificazione articoli",
  "Categorie commerciali articoli",
  "Categorie articoli",
  "Linee articoli",
  "Liste clienti",
  "Liste articoli",
  "Canvas",
  "Gestione utenti",
];

const escape = (text: string): string => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const startingWith = (text: string): RegExp => new RegExp(`^${escape(text)}`);

/** What a person sees of one browser page: its shown window, its heading, its notes. */
function screenOf(page: Page) {
  const shownRegion = () => page.locator("[role='main'] > .page[role='region']");
  return {
    shownWindow: () => shownRegion().getAttribute("aria-label"),
    heading: () => shownRegion().locator("h1").first().textContent(),
    text: () => shownRegion().innerText(),
    async shoot(name: string): Promise<void> {
      // The sidebar widens under the pointer: move it onto the page and let the sidebar settle.
      await page.mouse.move(900, 500);
      await page.waitForTimeout(600);
      await page.screenshot({ path: join(SCREENS, `windows-${name}.png`) });
    },
    async login(user: { username: string; password: string }): Promise<void> {
      await page.getByLabel("Username").fill(user.username);
      await page.getByLabel("Password").fill(user.password);
      await page.getByRole("button", { name: "Accedi" }).click();
      await page.getByRole("region", { name: "Accesso" }).waitFor({ state: "hidden" });
    },
    async logout(): Promise<void> {
      await page.locator("nav [class*='sidebarFooter'] button").click();
      await page.getByRole("menuitem", { name: startingWith("Impostazioni utente") }).click();
      await page.getByRole("button", { name: "Esci" }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("region", { name: "Accesso" }).waitFor({ state: "visible" });
    },
  };
}

describe.skipIf(!peerIsBuilt())("every window in a browser against the peer", () => {
  let peer: RunningPeer;
  let appOut: string;
  let fixtureOut: string;
  let appSite: StaticSite;
  let fixtureSite: StaticSite;
  let browser: BrowserSession;
  const pageErrors: string[] = [];
  const prefetchWarnings: string[] = [];

  async function newPage(url: string): Promise<Page> {
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    page.on("pageerror", (error) => pageErrors.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "warning" && message.text().startsWith("vantrel: prefetch of")) {
        prefetchWarnings.push(message.text());
      }
    });
    await page.goto(url, { waitUntil: "load", timeout: 60_000 });
    await page.getByRole("region", { name: "Accesso" }).waitFor();
    return page;
  }

  beforeAll(async () => {
    await mkdir(SCREENS, { recursive: true });
    peer = await startPeer();
    [appOut, fixtureOut] = await Promise.all([
      buildApplication(`127.0.0.1:${peer.port}`),
      buildFixture(FIXTURE),
    ]);
    appSite = await serveStatic(appOut);
    fixtureSite = await serveStatic(fixtureOut);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await appSite?.close();
    await fixtureSite?.close();
    await peer?.stop();
    for (const out of [appOut, fixtureOut]) if (out) await rm(out, { recursive: true, force: true });
  });

  describe("from the menus of the application", () => {
    let page: Page;
    let screen: ReturnType<typeof screenOf>;
    const openAccountItem = async (...path: string[]): Promise<void> => {
      await page.locator("nav [class*='sidebarFooter'] button").click();
      for (const title of path) await page.getByRole("menuitem", { name: startingWith(title) }).click();
    };

    beforeAll(async () => {
      page = await newPage(appSite.url);
      screen = screenOf(page);
    });
    afterAll(async () => {
      await page?.close();
    });

    it("opens every section of the admin with its title", async () => {
      await screen.login(ADMIN);
      for (const [entry, title] of SECTIONS) {
        await page.getByRole("navigation", { name: "Menu" }).getByRole("button", { name: entry }).click();
        if (entry !== title) await page.getByRole("menuitem", { name: startingWith(title) }).click();
        await expect.poll(screen.shownWindow).toBe(title);
        expect(await screen.heading()).toBe(title);
        // A built section shows its page, the others the pending text; none is missing.
        expect(await screen.text()).not.toContain(NOT_FOUND_TEXT);
      }
      await screen.shoot("admin-inventario");
    });

    it("opens every account item of the admin with its title", async () => {
      await openAccountItem("Remote agents");
      await expect.poll(screen.shownWindow).toBe("Remote agents");
      for (const title of REGISTRIES) {
        await openAccountItem("Anagrafiche", title);
        await expect.poll(screen.shownWindow).toBe(title);
        expect(await screen.heading()).toBe(title);
      }
      await screen.shoot("admin-gestione-utenti");
      await openAccountItem("Impostazioni utente");
      await expect.poll(screen.shownWindow).toBe("Impostazioni utente");
      expect(await screen.heading()).toBe("Il tuo account");
    });

    it("offers the guest only the account page, which opens", async () => {
      await screen.logout();
      await screen.login(GUEST);
      await expect.poll(screen.shownWindow).toBe("Impostazioni utente");
      const sections = page.locator("nav [class*='sidebar-button-container'] [class*='sidebar-button-text']");
      expect(await sections.allTextContents()).toEqual([]);
      await openAccountItem();
      expect(await page.getByRole("menuitem").allTextContents()).toEqual([
        expect.stringContaining("Impostazioni utente"),
      ]);
      await page.keyboard.press("Escape");
      await screen.shoot("ospite");
    });
  });

  describe("opened with example arguments from a test page", () => {
    let page: Page;
    let screen: ReturnType<typeof screenOf>;
    const openFromList = async (label: string): Promise<void> => {
      await page
        .getByRole("navigation", { name: "Menu" })
        .getByRole("button", { name: "Finestre di prova" })
        .click();
      await expect.poll(screen.shownWindow).toBe("Finestre di prova");
      // The list is long: keyboard activation reaches buttons the frame's sidebar lies over.
      await page.getByRole("button", { name: label, exact: true }).focus();
      await page.keyboard.press("Enter");
    };

    beforeAll(async () => {
      page = await newPage(`${fixtureSite.url}?peer=${encodeURIComponent(peer.url)}`);
      screen = screenOf(page);
    });
    afterAll(async () => {
      await page?.close();
    });

    it("shows the admin each window with its title, its prefetch failures only logged", async () => {
      await screen.login(ADMIN);
      for (const window of ALL_WINDOWS) {
        const title = window.description.title(exampleArguments(window.description.args));
        await openFromList(`${window.module} ${window.name}`);
        await expect.poll(screen.shownWindow).toBe(title);
        const text = await screen.text();
        expect(text).not.toContain(PERMISSION_DENIED_TEXT);
        expect(text).not.toContain(NOT_FOUND_TEXT);
        if (text.includes(PENDING_PAGE_TEXT)) expect(await screen.heading()).toBe(title);
        if (window.name === "UserSettings") expect(await screen.heading()).toBe("Il tuo account");
        if (window.name === "ModificaArticolo") await screen.shoot("admin-modifica-articolo");
        if (window.name === "DistintaBaseProduzione") await screen.shoot("admin-avvia-produzione");
      }
      expect(pageErrors).toEqual([]);
      // What failed was a read the peer refused, named by its endpoint, never the window itself.
      for (const warning of prefetchWarnings)
        expect(warning).toMatch(/^vantrel: prefetch of \w+::\w+ failed/);
    });

    it("shows that nothing was found when a window's arguments are missing", async () => {
      await openFromList("articoli/FormArticolo ModificaArticolo senza argomenti");
      await expect.poll(screen.shownWindow).toMatch(/^Modifica articolo/);
      expect(await page.locator("[role='main'] > .page[role='region'] [role='alert']").textContent()).toBe(
        NOT_FOUND_TEXT,
      );
      await screen.shoot("admin-senza-argomenti");
    });

    it("refuses the guest every window but the account page", async () => {
      await page
        .getByRole("navigation", { name: "Menu" })
        .getByRole("button", { name: "Finestre di prova" })
        .click();
      await page.getByRole("button", { name: "Esci" }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("region", { name: "Accesso" }).waitFor({ state: "visible" });
      await screen.login(GUEST);
      for (const window of ALL_WINDOWS) {
        const title = window.description.title(exampleArguments(window.description.args));
        await openFromList(`${window.module} ${window.name}`);
        await expect.poll(screen.shownWindow).toBe(title);
        const refused = (await screen.text()).includes(PERMISSION_DENIED_TEXT);
        expect([window.name, refused]).toEqual([window.name, window.name !== "UserSettings"]);
        if (window.name === "Articoli") await screen.shoot("ospite-articoli");
      }
      expect(pageErrors).toEqual([]);
    });
  });
});
