import { createHash } from "node:crypto";
import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shownPage, type DemoUser } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls, type PeerControl } from "../support/peer-records";
import { startPeer, type RunningPeer } from "../peer/peerHarness";

export const ARTICLES = "articoli_main_page::get_articoli";
export const STOCK = "articoli_main_page::get_giacenze";
export const BELOW_STOCK = "articoli_main_page::get_sotto_scorta";
export const RECEIPTS = "articoli_form::get_carichi";

export const NONE = { variant: "None" };
export const some = (value: unknown) => ({ variant: "Some", value });

/** The articles page of one user, in a Chromium of its own. */
export interface ArticlesPage {
  readonly app: AppPage;
  readonly page: Page;
  /** The shown "Articoli" page. */
  readonly articles: Locator;
}

/**
 * Opens the application on `peer`, logs in as `user` and opens "Articoli", then moves the pointer off the
 * sidebar, whose menu would cover the page, to the empty end of the page actions' row.
 */
export async function openArticlesAs(peer: RunningPeer, user: DemoUser): Promise<ArticlesPage> {
  const app = await openApp(peer);
  const page = app.page;
  await loginAs(page, user);
  const articles = await openSection(page, "Articoli");
  await page.mouse.move(1_150, 90);
  return { app, page, articles };
}

/** A peer of the suite's own with the articles page open as "admin"; `close` ends both. */
export async function startArticlesSuite(): Promise<
  ArticlesPage & { readonly peer: RunningPeer; close(): Promise<void> }
> {
  const peer = await startPeer();
  try {
    const opened = await openArticlesAs(peer, "admin");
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

/** The page's virtual table once its rows are in. */
export async function loadedTable(scope: Locator): Promise<Locator> {
  const table = scope.locator("table:not([data-virtual-loading])").first();
  await table.waitFor();
  return table;
}

/** The visible pane of a slide view in the page. */
export const pane = (page: Page): Locator => shownPage(page);

/**
 * The shown window titled `title`: a second window of one title is told apart in its accessible label,
 * so the label only begins with the title.
 */
export const shownWindow = (page: Page, title: string): Locator =>
  page
    .locator(`[role='main'] > .page[role='region'][aria-label^=${JSON.stringify(title)}]`)
    .filter({ visible: true });

/** The combobox labelled `label` in `scope`. */
export const combobox = (scope: Locator, label: string): Locator =>
  scope.getByRole("combobox", { name: label, exact: true }).first();

/** Chooses in an article search select the option whose text holds `text`. */
export async function chooseArticle(page: Page, field: Locator, text: string): Promise<void> {
  await field.click();
  await field.fill(text);
  const option = page.getByRole("option").filter({ hasText: text }).first();
  await option.click();
}

/**
 * Walks a classification select down the labels of `path` and keeps the last one; a node with children
 * (`inner`) keeps the list open at its level, and closing it there chooses the node.
 */
export async function chooseClassification(
  page: Page,
  field: Locator,
  path: readonly string[],
  inner = false,
): Promise<void> {
  await field.click();
  for (const label of path) await page.getByRole("option", { name: label, exact: true }).click();
  if (inner) await page.keyboard.press("Escape");
}

/** The tab of a tab bar by its label. */
export const tab = (scope: Locator, label: string): Locator =>
  scope.getByRole("tab", { name: label, exact: true });
