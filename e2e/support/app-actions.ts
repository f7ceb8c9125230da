import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";

/** The demo data set's users and their passwords (the repository README lists them). */
export const DEMO_PASSWORDS = Object.freeze({
  admin: "vantrel-admin",
  magazzino: "magazzino-demo",
  ospite: "ospite-demo",
  statistiche: "statistiche-demo",
  utenti: "utenti-demo",
  consultazione: "consultazione-demo",
  operatore: "operatore-demo",
  registrazioni: "registrazioni-demo",
  vendite: "vendite-demo",
  logistica: "logistica-demo",
  acquisti: "acquisti-demo",
  ricevimento: "ricevimento-demo",
  pianificatore: "pianificatore-demo",
  qualita: "qualita-demo",
  automazione_lettura: "automazione_lettura-demo",
  anagrafiche_lettura: "anagrafiche_lettura-demo",
  agenti_tecnico: "agenti_tecnico-demo",
});
export type DemoUser = keyof typeof DEMO_PASSWORDS;

/** Where `shoot` keeps its screenshots. */
export const SCREENS = fileURLToPath(new URL("../../build/test-results/screens", import.meta.url));

export const loginRegion = (page: Page): Locator => page.getByRole("region", { name: "Accesso" });
export const navigation = (page: Page): Locator => page.getByRole("navigation", { name: "Menu" });
/** The page of the window in front, or the one titled `title`. */
export const shownPage = (page: Page, title?: string): Locator =>
  page.locator(
    title === undefined
      ? "[role='main'] > .page[role='region']"
      : `[role='main'] > .page[role='region'][aria-label=${JSON.stringify(title)}]`,
  );
/** The user name under the sidebar's account button. */
export const accountName = (page: Page): Locator =>
  page.locator("nav [class*='sidebarFooter'] [class*='sidebarButtonDescription']");

/** Logs in from the login page as a user types, and waits until the frame names the user. */
export async function loginAs(page: Page, user: DemoUser): Promise<void> {
  const region = loginRegion(page);
  await region.waitFor();
  await region.getByLabel("Username").fill(user);
  await region.getByLabel("Password").fill(DEMO_PASSWORDS[user]);
  await region.getByRole("button", { name: "Accedi" }).click();
  await region.waitFor({ state: "hidden" });
  // The name is in the document while the narrow sidebar hides it.
  await accountName(page).getByText(user, { exact: true }).waitFor({ state: "attached" });
}

/**
 * Opens a sidebar section, and in a section's menu the items of `path`, then waits for the page of the
 * last one; answers that page.
 */
export async function openSection(page: Page, title: string, ...path: string[]): Promise<Locator> {
  await navigation(page).getByRole("button", { name: title, exact: true }).click();
  for (const item of path) await page.getByRole("menuitem", { name: item }).click();
  const shown = shownPage(page, path.at(-1) ?? title);
  await shown.waitFor();
  return shown;
}

/** Opens the account menu at the foot of the sidebar. */
export async function openAccountMenu(page: Page): Promise<void> {
  await page.locator("nav [class*='sidebarFooter'] button").click();
  await page.getByRole("menu").first().waitFor();
}

/** Opens the account menu and picks its item `title`, then the items of `path` in the menus it opens. */
export async function openAccountItem(page: Page, title: string, ...path: string[]): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    await openAccountMenu(page);
    try {
      await page.getByRole("menuitem", { name: title }).click({ timeout: 5_000 });
      break;
    } catch (error) {
      // A screen that ends its loading under the open menu can close it: the menu is opened again.
      if (attempt === 3) throw error;
      await page.keyboard.press("Escape");
      await page.getByRole("menu").first().waitFor({ state: "hidden" });
    }
  }
  for (const item of path) await page.getByRole("menuitem", { name: item }).click();
}

/** Saves a screenshot of the page as `build/test-results/screens/<name>.png`; answers its path. */
export async function shoot(page: Page, name: string): Promise<string> {
  await mkdir(SCREENS, { recursive: true });
  const path = join(SCREENS, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
