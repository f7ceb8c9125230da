import type { Locator, Page } from "playwright-core";
import { shownPage, type DemoUser } from "../support/app-actions";
import { type AppPage } from "../support/app-page";
import { type RunningPeer } from "../peer/peerHarness";
import { openScreenAs, startScreenSuite } from "../support/screen-suite";

export {
  chooseArticle,
  combobox,
  expectLastCall,
  lastArguments,
  loadedTable,
  NONE,
  sha256,
  shownWindow,
  some,
  tab,
} from "../support/screen-suite";

export const ARTICLES = "articoli_main_page::get_articoli";
export const STOCK = "articoli_main_page::get_giacenze";
export const BELOW_STOCK = "articoli_main_page::get_sotto_scorta";
export const RECEIPTS = "articoli_form::get_carichi";

/** The articles page of one user, in a Chromium of its own. */
export interface ArticlesPage {
  readonly app: AppPage;
  readonly page: Page;
  /** The shown "Articoli" page. */
  readonly articles: Locator;
}

/** Opens the application on `peer` as `user` on "Articoli". */
export async function openArticlesAs(peer: RunningPeer, user: DemoUser): Promise<ArticlesPage> {
  const { app, page, section } = await openScreenAs(peer, user, "Articoli");
  return { app, page, articles: section };
}

/** A peer of the suite's own with the articles page open as "admin"; `close` ends both. */
export async function startArticlesSuite(): Promise<
  ArticlesPage & { readonly peer: RunningPeer; close(): Promise<void> }
> {
  const suite = await startScreenSuite("admin", ["Articoli"]);
  return { ...suite, articles: suite.section };
}

/** The visible pane of a slide view in the page. */
export const pane = (page: Page): Locator => shownPage(page);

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
