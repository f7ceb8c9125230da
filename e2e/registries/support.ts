import type { Locator, Page } from "playwright-core";

export { combobox, expectLastCall, lastArguments, loadedTable, NONE, some, tab } from "../articles/support";

/** The form window in front whose accessible label begins with `title`. */
export async function formWindow(page: Page, title: string): Promise<Locator> {
  const form = page
    .locator(`[role='main'] > .page[role='region'][aria-label^=${JSON.stringify(title)}]`)
    .filter({ visible: true });
  await form.waitFor();
  return form;
}

/** The danger notification with this text. */
export const alertWith = (page: Page, text: string): Locator =>
  page.getByRole("alert").filter({ hasText: text }).first();

export const SAVE_INVALID = "Errore durante il salvataggio. Controllare i dati inseriti.";

/** Chooses in a search select the option whose text holds `text`, typing `typed` first. */
export async function choose(page: Page, field: Locator, typed: string, text: string): Promise<void> {
  await field.click();
  await page.keyboard.type(typed);
  await page.getByRole("option").filter({ hasText: text }).first().click();
}

/** File names of the screenshots: lower case, blanks as "-", no accents. */
export const shotName = (text: string): string =>
  text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/ /g, "-");
