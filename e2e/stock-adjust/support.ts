import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shownPage } from "../support/app-actions";
import { type AppPage } from "../support/app-page";
import { closeNotices, openScreenAs } from "../support/screen-suite";
import type { RunningPeer } from "../peer/peerHarness";
import { calls, type PeerControl } from "../support/peer-records";
import { api } from "../../src/tavix-api";

export const ADJUST = "articoli_rettifica::rettifica_massiva_articoli";

/** The demo's locations, which the stock-count suites count over. */
export const LOCATIONS = [
  { id: 1, value: "Magazzino centrale" },
  { id: 2, value: "Reparto produzione" },
  { id: 3, value: "Spedizioni" },
  { id: 4, value: "Materie prime" },
  { id: 5, value: "Quarantena" },
  { id: 6, value: "Reparto confezionamento" },
] as const;

/** The page of the window titled `title` once it is in front. */
export async function windowPage(page: Page, title: string): Promise<Locator> {
  const shown = shownPage(page)
    .filter({ visible: true })
    .and(page.locator(`[aria-label^=${JSON.stringify(title)}]`));
  await shown.waitFor();
  return shown;
}

/** The grid's row element of the 0-based line `index`. */
export const gridRow = (scope: Locator, index: number): Locator =>
  scope.locator(`tr[aria-rowindex="${index + 2}"]:not([hidden])`);

/** Chooses an article by its code in a line's article select. */
export async function chooseArticle(page: Page, row: Locator, code: string): Promise<void> {
  const field = row.getByRole("combobox", { name: "Articolo", exact: true });
  await field.click();
  await field.fill(code);
  await page.getByRole("option").filter({ hasText: code }).first().click();
}

/** Types a count in a line's input for a location and commits it. */
export async function typeCount(row: Locator, location: string, text: string): Promise<void> {
  const input = row.getByLabel(location, { exact: true });
  await input.fill(text);
  await input.press("Enter");
}

/** The adjustments sent with each save, in the peer's JSON form. */
export async function sentCounts(peer: PeerControl): Promise<unknown[][]> {
  return (await calls(peer, ADJUST)).map((call) => [...call.arguments]);
}

/** Waits for a toast with exactly this text. */
export async function expectToast(page: Page, text: string): Promise<void> {
  await expect
    .poll(() => page.getByText(text, { exact: true }).count(), { timeout: 20_000 })
    .toBeGreaterThan(0);
}

/** Today's date as the date input takes it, by the peer's clock (the machine's). */
export function todayText(): string {
  const now = new Date();
  const pad = (n: number): string => String(n).padStart(2, "0");
  return `${pad(now.getDate())}/${pad(now.getMonth() + 1)}/${now.getFullYear()}`;
}

/** A packed date as the wire carries it. */
export const packedToday = (): number => {
  const now = new Date();
  return (now.getFullYear() << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
};

/** Chooses a file through the window's button, as a user picks it in the file chooser. */
export async function chooseFile(page: Page, scope: Locator, path: string): Promise<void> {
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    scope.getByRole("button", { name: "Seleziona file Excel/CSV" }).click(),
  ]);
  await chooser.setFiles(path);
}

/** The toasts on screen that are not fading out. */
const liveToasts = (page: Page): Locator =>
  page.locator("[role='alert']:not([data-fading]):has(button[aria-label='Chiudi'])");

/** Closes every toast on screen, as a user clears the notices before trying again. */
export const closeToasts = closeNotices;

/** Waits for a toast with exactly this text, other than those closed before. */
export async function expectLiveToast(page: Page, text: string): Promise<void> {
  const toast = liveToasts(page).filter({ has: page.getByText(text, { exact: true }) });
  await expect.poll(() => toast.count(), { timeout: 30_000 }).toBeGreaterThan(0);
}

/** The application in Chromium against `peer`, logged in as the warehouse user, on the articles section. */
export async function openArticles(
  peer: RunningPeer,
): Promise<{ app: AppPage; page: Page; articles: Locator }> {
  const { app, page, section } = await openScreenAs(peer, "magazzino", "Articoli");
  return { app, page, articles: section };
}

/** Every article's code, in the peer's order, read as the file window reads it: from the list's table stream. */
export async function articleCodes(): Promise<string[]> {
  const none = { variant: "None" } as const;
  const opened = await api.articoli_main_page.get_articoli({ order_by: 0 }, none, none);
  const codes = Array.from(opened.initial.rows, (row) => row.code.value);
  for await (const batch of opened.stream) for (const row of batch) codes.push(row.code.value);
  return codes;
}
