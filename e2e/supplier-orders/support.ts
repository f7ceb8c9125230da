import { expect } from "vitest";
import type { Locator, Page } from "playwright-core";
import { closeNotices, combobox } from "../support/screen-suite";

export const SAVE_INVALID = "Errore durante il salvataggio. Controllare i dati inseriti.";

/** Chooses in a search select the option holding `text`, typing it first. */
export async function search(page: Page, field: Locator, text: string): Promise<void> {
  await field.click();
  await page.keyboard.type(text);
  await page.getByRole("option").filter({ hasText: text }).first().click();
}

/** Chooses in a plain select of `scope` the option named `option`. */
export async function pick(page: Page, scope: Locator, label: string, option: string): Promise<void> {
  const field = combobox(scope, label);
  await field.click();
  const list = page.getByRole("listbox");
  await list.waitFor();
  await list.getByRole("option", { name: option, exact: true }).click();
  await list.waitFor({ state: "hidden" });
  await expect.poll(() => field.innerText()).toContain(option);
}

/** Types a date into a date input as digits, as a user does. */
export async function typeDate(page: Page, input: Locator, digits: string): Promise<void> {
  await input.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type(digits);
  await page.keyboard.press("Enter");
}

/** The floating save button of the window in front. */
export const saveButton = (page: Page): Locator =>
  page.getByRole("button", { name: "Salva" }).filter({ visible: true });

/** A packed date. */
export const packed = (year: number, month: number, day: number): number => (year << 9) | (month << 5) | day;

/**
 * What a case may leave open for the next: dialogs (a confirmation, a list) and the notices with a close
 * button (a save error stays 5 s, a refused call 10 s).
 */
export async function closeLeftOpen(page: Page): Promise<void> {
  for (let open = 0; open < 3 && (await page.getByRole("dialog").count()) > 0; open++)
    await page.keyboard.press("Escape");
  await closeNotices(page);
}
