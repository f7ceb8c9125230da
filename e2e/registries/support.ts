import type { Locator, Page } from "playwright-core";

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

/** Chooses in a search select the option whose text holds `text`, typing `typed` first. */
export async function choose(page: Page, field: Locator, typed: string, text: string): Promise<void> {
  await field.click();
  await page.keyboard.type(typed);
  await page.getByRole("option").filter({ hasText: text }).first().click();
}
