import { createHash } from "node:crypto";
import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { startPeer, type RunningPeer, type PeerOptions } from "../peer/peerHarness";
import { loginAs, openAccountItem, openSection, shownPage, type DemoUser } from "./app-actions";
import { openApp, type AppPage } from "./app-page";
import { calls, type PeerControl } from "./peer-records";

// What the business screens' suites share: a user in a Chromium of its own on one section, and the
// locators and call-log checks every screen's cases use.

export const NONE = { variant: "None" };
export const some = (value: unknown) => ({ variant: "Some", value });

/** One user's application, opened on a section. */
export interface ScreenPage {
  readonly app: AppPage;
  readonly page: Page;
  /** The shown page of the section. */
  readonly section: Locator;
}

/** A sidebar section and its menu items, or the items of the account menu (`{ account: [...] }`). */
export type ScreenPath = [string, ...string[]] | { readonly account: readonly [string, ...string[]] };

async function openScreen(page: Page, path: ScreenPath): Promise<Locator> {
  if (Array.isArray(path)) return openSection(page, ...(path as [string, ...string[]]));
  const [first, ...rest] = (path as { readonly account: readonly [string, ...string[]] }).account;
  await openAccountItem(page, first, ...rest);
  const shown = shownPage(page, rest.at(-1) ?? first);
  await shown.waitFor();
  return shown;
}

/**
 * Opens the application on `peer`, logs in as `user` and opens the screen at `path`, then moves the
 * pointer off the sidebar, whose menu would cover the page, to the empty end of the page actions' row.
 */
export async function openScreenAs(
  peer: RunningPeer,
  user: DemoUser,
  ...path: [string, ...string[]] | [{ readonly account: readonly [string, ...string[]] }]
): Promise<ScreenPage> {
  const app = await openApp(peer);
  try {
    const page = app.page;
    await loginAs(page, user);
    const section = await openScreen(
      page,
      typeof path[0] === "string" ? (path as [string, ...string[]]) : path[0],
    );
    await page.mouse.move(1_150, 90);
    return { app, page, section };
  } catch (error) {
    await app.close();
    throw error;
  }
}

/** A peer of the suite's own with a section open as `user`; `close` ends both. */
export async function startScreenSuite(
  user: DemoUser,
  path: ScreenPath,
  options?: PeerOptions,
): Promise<ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> }> {
  const peer = await startPeer(options);
  try {
    const opened = await openScreenAs(
      peer,
      user,
      ...(Array.isArray(path) ? (path as [string, ...string[]]) : [path]),
    );
    return {
      ...opened,
      peer,
      close: async () => {
        await opened.app.close();
        await peer.stop();
      },
    };
  } catch (error) {
    await peer.stop();
    throw error;
  }
}

export const sha256 = (bytes: Uint8Array): string => createHash("sha256").update(bytes).digest("hex");

/** The arguments of the last call to `path` (the sort options first). */
export async function lastArguments(
  peer: PeerControl,
  path: string,
): Promise<readonly unknown[] | undefined> {
  return (await calls(peer, path)).at(-1)?.arguments;
}

/** Waits until the last call to `path` had these arguments. */
export async function expectLastCall(
  peer: PeerControl,
  path: string,
  args: readonly unknown[],
): Promise<void> {
  await expect.poll(() => lastArguments(peer, path), { timeout: 15_000, interval: 50 }).toEqual(args);
}

/** The scope's virtual table once its rows are in. */
export async function loadedTable(scope: Locator): Promise<Locator> {
  const table = scope.locator("table:not([data-virtual-loading])").first();
  await table.waitFor();
  return table;
}

/** The texts of a table column's cells in the rows shown, by header title. */
export async function columnTexts(table: Locator, title: string): Promise<string[]> {
  const headers = await table.locator("thead th").allInnerTexts();
  const index = headers.findIndex((h) => h.split("\n")[0]?.trim() === title);
  expect(index).toBeGreaterThanOrEqual(0);
  return table.locator(`tbody tr td:nth-child(${index + 1})`).allInnerTexts();
}

/**
 * The shown window titled `title`: a second window of one title is told apart in its accessible label,
 * so the label only begins with the title.
 */
export const shownWindow = (page: Page, title: string): Locator =>
  page
    .locator(`[role='main'] > .page[role='region'][aria-label^=${JSON.stringify(title)}]`)
    .filter({ visible: true });

/** The window in front titled `title`, once it is shown. */
export async function formWindow(page: Page, title: string): Promise<Locator> {
  const form = shownWindow(page, title);
  await form.waitFor();
  return form;
}

/** The combobox labelled `label` in `scope`. */
export const combobox = (scope: Locator, label: string): Locator =>
  scope.getByRole("combobox", { name: label, exact: true }).first();

/** The tab of a tab bar by its label. */
export const tab = (scope: Locator, label: string): Locator =>
  scope.getByRole("tab", { name: label, exact: true });

/** Chooses in an article search select the option whose text holds `text`. */
export async function chooseArticle(page: Page, field: Locator, text: string): Promise<void> {
  await field.click();
  await field.fill(text);
  await page.getByRole("option").filter({ hasText: text }).first().click();
}

/** The danger notification with this text. */
export const alertWith = (page: Page, text: string): Locator =>
  page.getByRole("alert").filter({ hasText: text }).first();

/** File names of the screenshots: lower case, blanks as "-", no accents. */
export const shotName = (text: string): string =>
  text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/ /g, "-");

/** The notices on screen that a user can still close (a closed one fades out). */
const liveNotices = (page: Page): Locator =>
  page
    .locator("[role='alert']:not([data-fading])")
    .filter({ has: page.getByRole("button", { name: "Chiudi", exact: true }) });

/** Closes every notice left on screen, as a user clears them before going on. */
export async function closeNotices(page: Page): Promise<void> {
  const live = liveNotices(page);
  // A notice may close itself meanwhile, and then there is nothing left to press.
  for (let tries = 0; tries < 20 && (await live.count()) > 0; tries++)
    await live
      .first()
      .getByRole("button", { name: "Chiudi", exact: true })
      .click({ timeout: 2_000 })
      .catch(() => undefined);
  await expect.poll(() => live.count()).toBe(0);
}
