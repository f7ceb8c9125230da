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
    expect(
      await loginRegion(page)
        .locator("img")
        .evaluate((image: HTMLImageElement) => image.naturalWidth),
    ).toBe(2048);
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
      .poll(messages)
      .toEqual(
        expect.arrayContaining([
          expect.stringContaining("e2e uncaught failure"),
          expect.stringContaining("e2e unhandled rejection"),
        ]),
      );
  });

  it("keeps the typed user name after logout and shows nothing of the first user to the next", async () => {
    await logout();
    expect(await username().inputValue()).toBe("admin");
    await shoot(page, "app-after-logout");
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
