import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { navigation, openSection, shoot } from "../support/app-actions";
import { peerIsBuilt } from "../peer/peerHarness";
import { loadedTable, startScreenSuite } from "../support/screen-suite";

// A user who may list and view both registries, and change nothing.
describe.skipIf(!peerIsBuilt())("the registries for a user who only reads them", () => {
  let suite: Awaited<ReturnType<typeof startScreenSuite>>;

  beforeAll(async () => {
    suite = await startScreenSuite("anagrafiche_lettura", ["Fornitori"]);
  });
  afterAll(async () => {
    await suite?.close();
  });

  it.each([
    ["Fornitori", "Nuovo fornitore", "Elimina fornitore"],
    ["Clienti", "Nuovo cliente", "Elimina cliente"],
  ])("%s: rows only to view, and %s disabled", async (section, newLabel, deleteLabel) => {
    const list = await openSection(suite.page, section);
    const table = await loadedTable(list);
    await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(5);
    expect(await list.getByRole("button", { name: newLabel }).isDisabled()).toBe(true);
    await table.getByRole("button", { name: "Visualizza" }).first().waitFor();
    expect(await table.getByRole("button", { name: deleteLabel }).count()).toBe(0);
    expect(await table.getByRole("button", { name: "Modifica" }).count()).toBe(0);
    // The actions column holds the one action: 3.5rem, where all three take 10.5rem.
    const widths = await table
      .locator("thead th")
      .evaluateAll((cells) => cells.map((cell) => (cell as HTMLElement).offsetWidth));
    const rem = await suite.page.evaluate(() =>
      parseFloat(getComputedStyle(document.documentElement).fontSize),
    );
    expect(Math.abs((widths.at(-1) ?? 0) - 3.5 * rem)).toBeLessThanOrEqual(2);
    await suite.page.mouse.move(1_150, 90);
    // The sidebar narrows again once the pointer has left it, uncovering the page's left edge.
    await expect
      .poll(() => navigation(suite.page).evaluate((nav: HTMLElement) => nav.offsetWidth), { timeout: 10_000 })
      .toBeLessThan(100);
    await shoot(suite.page, `${section.toLowerCase()}-lista-lettura`);
  });
});
