import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot } from "../support/app-actions";
import type { AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { loadedTable, tab } from "../articles/support";
import {
  openArticles,
  chooseArticle,
  closeToasts,
  expectToast,
  gridRow,
  packedToday,
  sentCounts,
  todayText,
  typeCount,
  windowPage,
} from "./support";

const TITLE = "Rettifica giacenza";
const DUPLICATE = "L’articolo è già presente nella rettifica.";
const INVALID = "Inserire almeno un articolo e controllare quantità e duplicati.";

// A stock count typed in the grid by a user who has never seen the window, against the peer's ledger.
describe.skipIf(!peerIsBuilt())("the stock adjustment grid", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let articles: Locator;

  beforeAll(async () => {
    peer = await startPeer();
    ({ app, page, articles } = await openArticles(peer));
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const save = (): Promise<void> => page.getByRole("button", { name: "Salva" }).click();

  it("counts three articles over six locations and the articles list shows the new stock", async () => {
    await articles.getByRole("button", { name: TITLE, exact: true }).click();
    const window = await windowPage(page, TITLE);
    const grid = await loadedTable(window);
    for (const label of ["Articolo", "Magazzino centrale", "Quarantena", "Reparto confezionamento"])
      await grid.getByRole("columnheader", { name: label, exact: true }).waitFor();
    await expect(
      window.getByText("Selezionare un articolo per riga e indicare la quantità per ciascuna ubicazione."),
    ).toBeTruthy();

    // The trailing line has no article: its counts are disabled and it cannot be deleted.
    await expect(gridRow(grid, 0).getByLabel("Quarantena", { exact: true }).isDisabled()).resolves.toBe(true);
    await expect(
      gridRow(grid, 0).getByRole("button", { name: "Elimina articolo" }).isDisabled(),
    ).resolves.toBe(true);

    await chooseArticle(page, gridRow(grid, 0), "VIT00001");
    await typeCount(gridRow(grid, 0), "Magazzino centrale", "10");
    await typeCount(gridRow(grid, 0), "Quarantena", "2,5");
    await chooseArticle(page, gridRow(grid, 1), "VIT00002");
    await typeCount(gridRow(grid, 1), "Materie prime", "1.234");
    await chooseArticle(page, gridRow(grid, 2), "VIT00004");
    // Chosen by keyboard in the trailing line: the grid gains a line, and Enter goes on to the first count.
    const field = gridRow(grid, 3).getByRole("combobox", { name: "Articolo", exact: true });
    await field.click();
    await field.fill("VIT00003");
    await page.getByRole("option").filter({ hasText: "VIT00003" }).first().waitFor();
    await field.press("ArrowDown");
    await field.press("Enter");
    await expect
      .poll(() =>
        page.evaluate(() => {
          const active = document.activeElement;
          return [active?.getAttribute("aria-label"), active?.closest("tr")?.getAttribute("aria-rowindex")];
        }),
      )
      .toEqual(["Magazzino centrale", "5"]);
    // VIT00003 is counted and found nowhere: it is sent with no quantities.
    await gridRow(grid, 4).waitFor();

    // The same article twice is refused and the line keeps what it had.
    await chooseArticle(page, gridRow(grid, 4), "VIT00001");
    await expectToast(page, DUPLICATE);
    await expect(gridRow(grid, 4).getByRole("combobox", { name: "Articolo" }).inputValue()).resolves.toBe("");
    await page
      .getByRole("listbox")
      .waitFor({ state: "detached" })
      .catch(() => undefined);
    await shoot(page, "rettifica-duplicato");

    // A line deleted after its confirmation.
    await gridRow(grid, 2).getByRole("button", { name: "Elimina articolo" }).click();
    await page.getByText("Sei sicuro di voler eliminare questo articolo?").waitFor();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect
      .poll(() => grid.locator("tr[aria-rowindex]:not([hidden]):not([aria-rowindex='1'])").count())
      .toBe(4);
    await closeToasts(page);
    await shoot(page, "rettifica-giacenza");
    // The article field fills its column, so that its text is cut only where the column ends.
    const article = gridRow(grid, 0).getByRole("combobox", { name: "Articolo", exact: true });
    expect(await article.evaluate((element) => (element as HTMLElement).offsetWidth)).toBe(
      await article.evaluate((element) => element.closest("td")?.clientWidth),
    );

    // No date: nothing is sent.
    await save();
    await expectToast(page, INVALID);
    expect(await sentCounts(peer)).toEqual([]);

    const date = window.getByLabel("Data", { exact: false }).first();
    await date.fill(todayText());
    await date.press("Tab");
    await save();
    await window.waitFor({ state: "detached" });
    expect(await sentCounts(peer)).toEqual([
      [
        [
          {
            article_id: 1,
            quantities: [
              { quantity: 10000, location_id: 1 },
              { quantity: 2500, location_id: 5 },
            ],
          },
          { article_id: 2, quantities: [{ quantity: 1234000, location_id: 4 }] },
          { article_id: 3, quantities: [] },
        ],
        packedToday(),
      ],
    ]);

    await tab(articles, "Giacenze").click();
    await articles.getByRole("columnheader", { name: "Scorta minima" }).first().waitFor();
    for (const [code, quantity] of [
      ["VIT00001", "12,50"],
      ["VIT00002", "1.234,00"],
      ["VIT00003", "0,00"],
    ] as const) {
      await expect
        .poll(async () =>
          (
            await articles.locator("tr", { hasText: code }).filter({ visible: true }).first().innerText()
          ).replace(/\s+/g, " "),
        )
        .toContain(` ${quantity} `);
    }
  });
});
