// An article's stock as "Articoli" › "Giacenze" shows it, in a second window of the application.
import { expect } from "vitest";
import type { Locator } from "playwright-core";
import type { RunningPeer } from "../peer/peerHarness";
import type { DemoUser } from "./app-actions";
import { chooseArticle, openScreenAs, tab } from "./screen-suite";

/** An Italian quantity as shown ("1.234,50"). */
export const quantityOf = (text: string): number => Number(text.trim().replace(/\./g, "").replace(",", "."));

export interface StockWindow {
  /** Narrows the list to the article of this code and answers its "QTA" over all locations. */
  show(code: string): Promise<number>;
  /** The shown article's "QTA" as the list holds it now (it follows the server's events). */
  quantity(code: string): Promise<number>;
  close(): Promise<void>;
}

export async function openStockWindow(peer: RunningPeer, user: DemoUser): Promise<StockWindow> {
  const screen = await openScreenAs(peer, user, "Articoli");
  const section = screen.section;
  const table = (): Locator =>
    section.locator("table:not([data-virtual-loading])").filter({ visible: true }).first();
  const article = section.getByRole("combobox", { name: "Articolo", exact: true }).filter({ visible: true });
  try {
    await tab(section, "Giacenze").click();
    // The tab slides in over the list's own "Articolo" field, which stays visible until the slide ends:
    // pressing it then would land in the pane going away.
    await expect.poll(() => article.count(), { timeout: 60_000 }).toBe(1);
    // The article search loads every article first.
    await expect.poll(() => article.first().isEnabled(), { timeout: 60_000 }).toBe(true);
    await section.getByRole("columnheader", { name: "Scorta minima" }).first().waitFor();
  } catch (error) {
    await screen.app.close();
    throw error;
  }
  const quantity = async (code: string): Promise<number> => {
    const row = table().locator("tbody tr", { hasText: code });
    await expect.poll(() => row.count(), { timeout: 20_000 }).toBe(1);
    const headers = await table().locator("thead th").allInnerTexts();
    const index = headers.findIndex((h) => h.split("\n")[0]?.trim() === "QTA");
    const cells = await row.locator("td").allInnerTexts();
    return quantityOf(cells[index] ?? "");
  };
  return {
    show: async (code) => {
      // Under load the field can be hidden a while by the section's own redraws: wait until it can be used.
      await expect
        .poll(async () => (await article.first().isVisible()) && (await article.first().isEnabled()), {
          timeout: 60_000,
        })
        .toBe(true);
      await chooseArticle(screen.page, article.first(), code);
      return quantity(code);
    },
    quantity,
    close: () => screen.app.close(),
  };
}
