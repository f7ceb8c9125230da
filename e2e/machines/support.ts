import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import { calls, type PeerControl } from "../support/peer-records";
import { expectLastCall as expectLastCallOf } from "../support/screen-suite";

export { NONE, some } from "../support/screen-suite";

export const STATUS = "connessione_macchinari::get_real_time_status";
export const CATALOG = "machine_configuration::get_catalog";
export const EXPORT = "table_exports::export_table";

/** The arguments of every call to `path`, in order. */
export async function argumentsOf(peer: PeerControl, path: string): Promise<unknown[][]> {
  return (await calls(peer, `machine_configuration::${path}`)).map((call) => [...call.arguments]);
}

/** Waits until the last call to `machine_configuration::<path>` had these arguments. */
export async function expectLastCall(
  peer: PeerControl,
  path: string,
  args: readonly unknown[],
): Promise<void> {
  await expectLastCallOf(peer, `machine_configuration::${path}`, args);
}

/** The open dialog titled `title`. */
export const dialog = (page: Page, title: string): Locator => page.getByRole("dialog", { name: title });

const ROWS = "tbody tr[aria-rowindex]:not([hidden])";

/** The shown data rows of the tables in `scope`. */
export const rows = (scope: Locator): Locator => scope.locator(ROWS);

/** The table row holding `text` in a cell of its own. */
export const row = (scope: Locator, text: string): Locator =>
  rows(scope).filter({ has: scope.page().getByRole("cell", { name: text, exact: true }) });

/** The texts of the first cell of each shown row. */
export async function firstCells(scope: Locator): Promise<string[]> {
  return rows(scope).evaluateAll((rows) => rows.map((r) => r.querySelector("td")?.textContent?.trim() ?? ""));
}

/** Chooses `option` in the select labelled `label` inside `scope`. */
export async function choose(scope: Locator, label: string, option: string): Promise<void> {
  const select = scope.getByRole("combobox", { name: label, exact: true }).first();
  await select.click();
  // The list the select controls; its previous opening may still be closing, under the same id.
  const list = await select.getAttribute("aria-controls");
  await scope
    .page()
    .locator(`[id="${list}"]`)
    .last()
    .getByRole("option", { name: option, exact: true })
    .click();
}

/** A screenshot once the pointer is off the sidebar and the screen has settled. */
export async function settledShot(page: Page, name: string): Promise<void> {
  await page.mouse.move(900, 780);
  await page.waitForTimeout(600);
  await shoot(page, name);
}

/** The danger toasts that hold `text`. */
export const toasts = (page: Page, text: string): Locator =>
  page.getByRole("alert").filter({ hasText: text });
