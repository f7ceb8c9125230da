import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shownPage, type DemoUser } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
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

export interface WaterMovements {
  peer: RunningPeer;
  app: AppPage;
  page: Page;
  movements: Locator;
  /** The article's stock as its list row shows it. */
  stock: string;
}

/**
 * A peer of its own and a browser logged in as `user`, with the busy article's movements open; the
 * page's requests go into `requests` from the start. What it started is stopped when a step fails.
 */
export async function openWaterMovements(user: DemoUser, requests?: string[]): Promise<WaterMovements> {
  const peer = await startPeer();
  let app: AppPage | undefined;
  try {
    app = await openApp(peer);
    const page = app.page;
    if (requests) page.on("request", (request) => requests.push(request.url()));
    await loginAs(page, user);
    const row = await articleRow(page, WATER);
    const stock = (await row.locator("td").first().innerText()).trim();
    const movements = await openFromRow(page, row, "Movimenti di magazzino", "Movimenti di magazzino");
    return { peer, app, page, movements, stock };
  } catch (error) {
    await app?.close();
    await peer.stop();
    throw error;
  }
}
