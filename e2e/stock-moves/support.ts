import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { openSection, shownPage } from "../support/app-actions";
import { chooseArticle, combobox, loadedTable } from "../support/screen-suite";

export { columnTexts } from "../support/screen-suite";

export const MOVEMENTS = "articoli_main_page::article_movements_table";
export const DETAILS = "articoli_main_page::get_inventory_operation_details";
export const WHERE_USED = "articoli_main_page::get_utilizzo_nelle_distinte_base";
export const INVENTORY = "statistiche_inventario::get";

/** The demo article with the long movements list. */
export const WATER = "Acqua depurata";

/** The first row of the articles list that shows `text`, once the list is filtered to it. */
export async function articleRow(page: Page, text: string): Promise<Locator> {
  const articles = await openSection(page, "Articoli");
  await chooseArticle(page, combobox(articles, "Articolo"), text);
  const table = await loadedTable(articles);
  const row = table.locator("tbody tr").filter({ hasText: text }).first();
  await row.waitFor();
  return row;
}

/** Opens a row action of the articles list and waits for the window it opens. */
export async function openFromRow(page: Page, row: Locator, action: string, title: string): Promise<Locator> {
  await row.getByRole("button", { name: action, exact: true }).click();
  const shown = shownPage(page, title);
  await shown.waitFor();
  return shown;
}

/** Picks `option` in the select labelled `label`, and waits until the select shows it. */
export async function choose(page: Page, scope: Locator, label: string, option: string): Promise<void> {
  const field = combobox(scope, label);
  await field.click();
  const list = page.getByRole("listbox");
  await list.waitFor();
  await list.getByRole("option", { name: option, exact: true }).click();
  await list.waitFor({ state: "hidden" });
  await expect.poll(() => field.innerText()).toContain(option);
}
