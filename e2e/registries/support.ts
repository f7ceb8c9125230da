import { readFile } from "node:fs/promises";
import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import type { RunningPeer } from "../peer/peerHarness";
import { exports } from "../support/peer-records";
import { closeNotices, sha256 } from "../support/screen-suite";

export {
  alertWith,
  combobox,
  expectLastCall,
  formWindow,
  lastArguments,
  loadedTable,
  NONE,
  shotName,
  some,
  tab,
} from "../support/screen-suite";

export const SAVE_INVALID = "Errore durante il salvataggio. Controllare i dati inseriti.";

/**
 * Closes what a failed case may have left open, so that the next case starts on the list: the notices,
 * a confirmation or a select's list (Escape), and the suite's form windows titled `windows`.
 */
export async function closeLeftovers(page: Page, windows: readonly string[]): Promise<void> {
  await closeNotices(page);
  const popups = page.locator("[role='dialog'], [role='listbox']").filter({ visible: true });
  for (let tries = 0; tries < 3 && (await popups.count()) > 0; tries++) await page.keyboard.press("Escape");
  for (const title of windows) {
    const close = page
      .getByRole("button", { name: `Chiudi ${title}`, exact: true })
      .filter({ visible: true });
    for (let left = await close.count(); left > 0; left--)
      await close
        .first()
        .click({ timeout: 2_000 })
        .catch(() => undefined);
  }
}

/** Chooses in a search select the option whose text holds `text`, typing `typed` first. */
export async function choose(page: Page, field: Locator, typed: string, text: string): Promise<void> {
  await field.click();
  await page.keyboard.type(typed);
  await page.getByRole("option").filter({ hasText: text }).first().click();
}

/**
 * Exports the shown table to Excel as a user does (the browser's download, not the save picker) and checks
 * that the file is the one the peer recorded for the export `path`, named `filename`.
 */
export async function expectExportAsRecorded(
  page: Page,
  scope: Locator,
  peer: RunningPeer,
  path: string,
  filename: string,
): Promise<void> {
  await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
  const download = page.waitForEvent("download");
  await scope.getByRole("button", { name: "Esporta" }).first().click();
  await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
  const file = await readFile((await (await download).path()) as string);
  expect((await download).suggestedFilename()).toBe(filename);
  const record = (await exports(peer)).at(-1);
  expect(record?.path).toBe(path);
  expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
}
