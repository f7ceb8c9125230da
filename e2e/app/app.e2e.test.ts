import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import {
  accountName,
  loginAs,
  loginRegion,
  navigation,
  openAccountItem,
  openAccountMenu,
  openSection,
  SCREENS,
  shoot,
  shownPage,
  type DemoUser,
} from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));
const ALL_SECTIONS = [
  "Articoli",
  "Fornitori",
  "Ordini a fornitore",
  "Produzione",
  "Clienti",
  "Ordini da cliente",
  "Connessione macchinari",
  "Statistiche",
];

describe.skipIf(!peerIsBuilt())("the application in a browser against the peer", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  const username = () => loginRegion(page).getByLabel("Username");
  const password = () => loginRegion(page).getByLabel("Password");
  const sectionTitles = () =>
    page.locator("nav [class*='sidebar-button-container'] [class*='sidebar-button-text']").allTextContents();
  const shownTitle = () => shownPage(page).getAttribute("aria-label");
  const alertText = () => loginRegion(page).locator("p[role='alert']").textContent();
  const focusedIn = (on: Page) => on.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
  const focusIsOn = (on: Page, label: string) =>
    on.getByLabel(label).evaluate((input) => input === document.activeElement);

  /** A page of its own, as somebody who has just opened the program sees it. */
  async function freshPage(viewport?: { width: number; height: number }): Promise<Page> {
    const fresh = await app.browser.newPage();
    fresh.setDefaultTimeout(10_000);
    if (viewport) await fresh.setViewportSize(viewport);
    await fresh.goto(app.site.url, { waitUntil: "load", timeout: 60_000 });
    await loginRegion(fresh).waitFor();
    return fresh;
  }

  /** Presses Tab (or `key`) until the focus is on the element whose text starts with `text`. */
  async function tabTo(on: Page, text: string, key = "Tab"): Promise<void> {
    for (let step = 0; step < 60; step++) {
      if ((await focusedIn(on)).startsWith(text)) return;
      await on.keyboard.press(key);
    }
    throw new Error(`Tab never reached ${text}; the focus is on "${await focusedIn(on)}"`);
  }

  async function logInSeeing(user: DemoUser, sections: string[]): Promise<void> {
    await loginAs(page, user);
    await expect.poll(sectionTitles).toEqual(sections);
    expect(await accountName(page).textContent()).toBe(user);
  }

  async function logout(): Promise<void> {
    await openAccountItem(page, "Impostazioni utente");
    await page.getByRole("button", { name: "Esci" }).click();
    await loginRegion(page).waitFor({ state: "visible" });
  }

  async function connections(): Promise<number> {
    return Number((await peer.control("state"))["connections"]);
  }

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("serves the logo at its fixed address", async () => {
    const response = await fetch(new URL("/assets/logo-CiXoWrEL.png", app.site.url));
    expect(response.headers.get("content-type")).toBe("image/png");
    const served = Buffer.from(await response.arrayBuffer());
    expect(served.equals(await readFile(join(ROOT, "public/assets/logo-CiXoWrEL.png")))).toBe(true);
    // The card draws the picture the build made from it at the card's size, twice over on dense screens.
    const card = await loginRegion(page)
      .locator("img")
      .evaluate((image: HTMLImageElement) => ({
        width: image.naturalWidth,
        source: image.currentSrc,
        ratio: window.devicePixelRatio,
      }));
    const size = card.ratio > 1 ? 128 : 64;
    expect(card.width).toBe(size);
    expect(card.source).toMatch(new RegExp(`/assets/logo-card-${size}-[0-9a-f]+-[\\w-]+\\.png$`));
  });

  it("fits the whole card in a 800 by 600 window after a wrong password", async () => {
    const small = await freshPage({ width: 800, height: 600 });
    try {
      expect(await focusIsOn(small, "Username")).toBe(true);
      await small.keyboard.type("admin");
      await small.keyboard.press("Enter");
      await small.keyboard.type("sbagliata");
      await small.keyboard.press("Enter");
      const card = small.getByRole("region", { name: "Accesso" });
      await expect
        .poll(() => card.locator("p[role='alert']").textContent())
        .toBe("Username o password non corretti.");
      await small.screenshot({ path: join(SCREENS, "small-window-wrong-login.png") });
      const box = await card.boundingBox();
      expect(box?.y ?? -1).toBeGreaterThanOrEqual(0);
      expect((box?.y ?? 0) + (box?.height ?? Infinity)).toBeLessThanOrEqual(600);
      expect(await card.getByRole("button", { name: "Accedi" }).isVisible()).toBe(true);
      // Lower than any desktop window (a large text size does the same): the card scrolls instead.
      await small.setViewportSize({ width: 800, height: 420 });
      const button = card.getByRole("button", { name: "Accedi" });
      await button.scrollIntoViewIfNeeded();
      const reached = await button.boundingBox();
      expect((reached?.y ?? Infinity) + (reached?.height ?? 0)).toBeLessThanOrEqual(420);
      await small.screenshot({ path: join(SCREENS, "low-window-scrolled.png") });
    } finally {
      await small.close();
    }
  });

  it("lets a new user log in and open a submenu's window with the keyboard alone", async () => {
    const keys = await freshPage();
    const step = (n: number, name: string) =>
      keys.screenshot({ path: join(SCREENS, `keyboard-${String(n).padStart(2, "0")}-${name}.png`) });
    const menu = (name: string) => keys.getByRole("menu", { name });
    try {
      // Typing goes to the user name before anything was clicked.
      expect(await focusIsOn(keys, "Username")).toBe(true);
      await keys.keyboard.type("admin");
      await step(1, "user-name-typed");
      await keys.keyboard.press("Enter");
      await keys.keyboard.type("vantrel-admin");
      await step(2, "password-typed");
      await keys.keyboard.press("Enter");
      await keys.getByRole("region", { name: "Accesso" }).waitFor({ state: "hidden" });
      await navigation(keys).getByRole("button", { name: "Statistiche" }).waitFor();
      await step(3, "logged-in");

      // The first section's page takes the focus; its table's rows go on forever, so the menu
      // before it is reached backwards.
      await tabTo(keys, "Statistiche", "Shift+Tab");
      await step(4, "section-focused");
      await keys.keyboard.press("Enter");
      await menu("Statistiche").waitFor();
      await expect.poll(() => focusedIn(keys)).toMatch(/^Inventario/);
      await step(5, "submenu-opened");
      // The menu follows its button in the tab order, and Escape hands the focus back to it.
      await keys.keyboard.press("Shift+Tab");
      expect(await focusedIn(keys)).toMatch(/^Statistiche/);
      await keys.keyboard.press("Tab");
      expect(await focusedIn(keys)).toMatch(/^Inventario/);
      await keys.keyboard.press("Escape");
      await menu("Statistiche").waitFor({ state: "detached" });
      expect(await focusedIn(keys)).toMatch(/^Statistiche/);
      await keys.keyboard.press("ArrowDown");
      await expect.poll(() => focusedIn(keys)).toMatch(/^Inventario/);
      await keys.keyboard.press("Enter");
      await menu("Statistiche").waitFor({ state: "detached" });
      await expect.poll(() => shownPage(keys).getAttribute("aria-label")).toBe("Inventario");
      await step(6, "window-opened");

      // A nested level opened with ArrowRight takes the focus; Tab from inside leaves for what
      // follows the account button, not for the end of the document.
      await tabTo(keys, "admin");
      await keys.keyboard.press("Enter");
      await expect.poll(() => focusedIn(keys)).toMatch(/^Impostazioni utente/);
      await keys.keyboard.press("End");
      expect(await focusedIn(keys)).toMatch(/^Anagrafiche/);
      await keys.keyboard.press("ArrowRight");
      await menu("Anagrafiche").waitFor();
      await expect.poll(() => focusedIn(keys)).toMatch(/^Comuni/);
      await step(7, "nested-submenu-opened");
      await keys.keyboard.press("Tab");
      await menu("admin").waitFor({ state: "detached" });
      expect(await keys.evaluate(() => document.activeElement?.closest("[role='menu']") === null)).toBe(true);
      await step(8, "tab-out-of-menu");
    } finally {
      await keys.close();
    }
  });

  it("keeps the window controls inert and the window not maximized in a browser", async () => {
    await shoot(page, "app-login");
    for (const name of ["Riduci finestra", "Ingrandisci finestra", "Chiudi finestra"]) {
      await page.getByRole("button", { name }).click();
    }
    await page.getByRole("button", { name: "Ingrandisci finestra" }).click();
    expect(await page.getByRole("button", { name: "Ripristina finestra" }).count()).toBe(0);
    expect(page.isClosed()).toBe(false);
    await expect.poll(() => loginRegion(page).isVisible()).toBe(true);
  });

  it("moves to the password on Enter, submits on Enter, and keeps the user name after a wrong login", async () => {
    await password().fill("vecchia");
    await username().fill("admin");
    await username().press("Enter");
    expect(await password().evaluate((input) => input === document.activeElement)).toBe(true);
    // The password's text is selected, so typing replaces it.
    await page.keyboard.type("sbagliata");
    expect(await password().inputValue()).toBe("sbagliata");
    await page.keyboard.press("Enter");
    await expect.poll(alertText).toBe("Username o password non corretti.");
    expect(await username().inputValue()).toBe("admin");
    expect(await username().getAttribute("aria-invalid")).toBe("true");
    await shoot(page, "app-wrong-login");
  });

  it("logs in as admin and offers every section, showing the first", async () => {
    await logInSeeing("admin", ALL_SECTIONS);
    await expect.poll(shownTitle).toBe("Articoli");
    await expect.poll(() => page.getByRole("button", { name: "Ingrandisci finestra" }).count()).toBe(1);
    await shoot(page, "app-admin");
  });

  it("logs in again by itself after the peer drops the socket", async () => {
    await openSection(page, "Clienti");
    await peer.control("drop", { username: "admin" });
    await expect.poll(connections, { timeout: 5_000, interval: 20 }).toBe(0);
    await expect.poll(connections, { timeout: 15_000 }).toBe(1);
    expect(await loginRegion(page).isVisible()).toBe(false);
    expect(await sectionTitles()).toEqual(ALL_SECTIONS);
    // The reconnection kept the windows: the page the user was on is still shown.
    expect(await shownTitle()).toBe("Clienti");
  });

  it("sends an uncaught error and an unhandled rejection to the peer's error record", async () => {
    // The reporter follows the session: after the reconnection above, wait until the client is
    // back to listening (its last step), or the errors would fire before a reporter exists.
    const subscribers = async () => (await peer.control("state"))["subscribers"];
    await expect.poll(subscribers, { timeout: 15_000 }).toBe(1);
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error("e2e uncaught failure");
      }, 0);
      void Promise.reject(new Error("e2e unhandled rejection"));
    });
    const messages = async (): Promise<string[]> => {
      const reports = (await peer.control("state"))["errorReports"] as { message: string; user: string }[];
      return reports.filter((report) => report.user === "admin").map((report) => report.message);
    };
    await expect
      .poll(messages, { timeout: 10_000 })
      .toEqual(
        expect.arrayContaining([
          expect.stringContaining("e2e uncaught failure"),
          expect.stringContaining("e2e unhandled rejection"),
        ]),
      );
  });

  it("keeps the typed user name but not the password after logout, and shows nothing of the first user to the next", async () => {
    await logout();
    expect(await username().inputValue()).toBe("admin");
    // The password went with the session: "Accedi" alone does not bring the last user back.
    expect(await password().inputValue()).toBe("");
    expect(await username().evaluate((input) => input === document.activeElement)).toBe(true);
    await shoot(page, "app-after-logout");
    await page.getByRole("button", { name: "Accedi" }).click();
    await expect.poll(alertText).toBe("Username o password non corretti.");
    await logInSeeing("magazzino", ["Articoli", "Statistiche"]);
    await expect.poll(shownTitle).toBe("Articoli");
    expect(await page.getByRole("group", { name: "Finestre aperte" }).locator("button").count()).toBe(0);
    await openAccountMenu(page);
    expect(await page.getByRole("menuitem").allTextContents()).toEqual([
      expect.stringContaining("Impostazioni utente"),
    ]);
    await page.keyboard.press("Escape");
    await shoot(page, "app-magazzino");
  });

  it.each([
    ["statistiche", ["Statistiche"], "Inventario"],
    // Without sections the first page is the account menu's own.
    ["ospite", [], "Impostazioni utente"],
  ] as const)("offers %s exactly the sections of its permissions", async (user, sections, first) => {
    await logout();
    await logInSeeing(user, [...sections]);
    await expect.poll(shownTitle).toBe(first);
    await shoot(page, `app-${user}`);
  });

  it("offers user management alone under Anagrafiche without the registries' permission", async () => {
    await logout();
    await logInSeeing("utenti", []);
    await openAccountItem(page, "Anagrafiche");
    const menus = page.getByRole("menu");
    await expect.poll(() => menus.count()).toBe(2);
    await shoot(page, "app-utenti-menu");
    // The menu opens beside the widened sidebar, not over it.
    const sidebar = await navigation(page).boundingBox();
    await expect
      .poll(async () => (await menus.nth(0).boundingBox())?.x ?? 0)
      .toBeGreaterThanOrEqual((sidebar?.x ?? 0) + (sidebar?.width ?? 0));
    expect(await menus.nth(1).getByRole("menuitem").allTextContents()).toEqual(["Gestione utenti"]);
    await menus.nth(1).getByRole("menuitem").click();
    await expect.poll(shownTitle).toBe("Gestione utenti");
    await shoot(page, "app-utenti");
  });
});
