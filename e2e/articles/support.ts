import { createHash } from "node:crypto";
import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shownPage } from "../support/app-actions";
import { calls, type PeerControl } from "../support/peer-records";

export const ARTICLES = "articoli_main_page::get_articoli";
export const STOCK = "articoli_main_page::get_giacenze";
export const BELOW_STOCK = "articoli_main_page::get_sotto_scorta";
export const RECEIPTS = "articoli_form::get_carichi";

export const NONE = { variant: "None" };
export const some = (value: unknown) => ({ variant: "Some", value });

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
