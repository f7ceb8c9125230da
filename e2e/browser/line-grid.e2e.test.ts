import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { ADMIN } from "../session/support";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";
import { calls } from "../support/peer-records";

const FIXTURE = fileURLToPath(new URL("../fixtures/line-grid", import.meta.url));
const SCREENS = fileURLToPath(new URL("../../build/test-results/screens", import.meta.url));
const EXPORT_PATH = "table_exports::export_table";

interface ExportRecord {
  readonly path: string;
  readonly format: string;
}

describe("a form's line grid in Chromium", () => {
  let peer: RunningPeer;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const failures: string[] = [];

  const rows = (): Locator => page.locator("tbody tr[aria-rowindex]:not([hidden])");
  const cell = (line: number, name: string): Locator =>
    rows().nth(line).getByRole("textbox", { name, exact: true });
  const shownLines = (): Promise<string[][]> =>
    rows().evaluateAll((elements) =>
      elements.map((row) =>
        [...row.querySelectorAll("input")].map((input) => (input as HTMLInputElement).value),
      ),
    );

  beforeAll(async () => {
    peer = await startPeer();
    site = await serveStatic(await buildFixture(FIXTURE));
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.setViewportSize({ width: 1024, height: 640 });
    page.on("pageerror", (error) => failures.push(error.message));
    // The export is written to a file the test keeps to itself instead of one the user picks.
    await page.addInitScript(() => {
      Object.assign(window, {
        showSaveFilePicker: async () => ({
          createWritable: async () => ({
            write: async () => undefined,
            close: async () => undefined,
            abort: async () => undefined,
          }),
        }),
      });
    });
    await mkdir(SCREENS, { recursive: true });
    await open(page, false);
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    await peer?.stop();
    expect(failures).toEqual([]);
  });

  const open = async (target: Page, view: boolean): Promise<void> => {
    const query = new URLSearchParams({ server: peer.url, user: ADMIN.username, password: ADMIN.password });
    if (view) query.set("view", "1");
    await target.goto(`${site.url}?${query.toString()}`, { waitUntil: "load" });
    await target.getByRole("heading", { name: "Ordine" }).waitFor();
  };

  it("adds a trailing line as the user types, deletes a line and saves neither the trailing line nor the deleted one", async () => {
    expect(await shownLines()).toEqual([
      ["Viti M6", "120"],
      ["Dadi M6", "80"],
      ["", "0"],
    ]);

    await cell(2, "Articolo").click();
    await page.keyboard.type("Rondelle");
    await page.keyboard.press("Enter");
    // Enter commits the text, which adds the next line, and moves on to the quantity of the same line.
    await expect.poll(() => cell(2, "Quantità").evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.type("40");
    await page.keyboard.press("Enter");
    await expect.poll(shownLines).toEqual([
      ["Viti M6", "120"],
      ["Dadi M6", "80"],
      ["Rondelle", "40"],
      ["", "0"],
    ]);

    await rows().nth(1).getByRole("button", { name: "Elimina riga" }).click();
    const confirmation = page
      .getByRole("dialog")
      .filter({ hasText: "Sei sicuro di voler eliminare questa riga?" });
    await confirmation.getByRole("button", { name: "Elimina" }).click();
    await expect.poll(shownLines).toEqual([
      ["Viti M6", "120"],
      ["Rondelle", "40"],
      ["", "0"],
    ]);

    await page.getByRole("button", { name: "Salva" }).click();
    const saved = JSON.parse((await page.locator("output").textContent()) ?? "");
    expect(saved).toEqual({
      righe: [
        { id: 1, articolo: "Viti M6", qta: 120 },
        { id: null, articolo: "Rondelle", qta: 40 },
      ],
    });
    await page.mouse.move(0, 0);
    await cell(1, "Quantità").focus();
    await page.screenshot({ path: join(SCREENS, "line-grid-form.png") });

    await page.getByRole("button", { name: "Esporta" }).click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    await expect
      .poll(
        async () =>
          ((await peer.control("exports")).exports as ExportRecord[]).filter((e) => e.path === EXPORT_PATH)
            .length,
      )
      .toBe(1);
    const [record] = ((await peer.control("exports")).exports as ExportRecord[]).filter(
      (e) => e.path === EXPORT_PATH,
    );
    expect(record?.format).toBe("Xlsx");
    // An export's arguments are in the call log, not in its record.
    const [call] = await calls(peer, EXPORT_PATH);
    expect(call?.arguments[0]).toMatchObject({
      name: "Righe ordine",
      columns: [
        { name: "Articolo", strings: [{ value: "Viti M6" }, { value: "Rondelle" }] },
        { name: "Quantità", numbers: [{ value: 120 }, { value: 40 }] },
      ],
    });
  });

  it("shows the loaded lines as plain texts in view, without delete column or trailing line", async () => {
    const viewer = await browser.newPage();
    try {
      await viewer.setViewportSize({ width: 1024, height: 640 });
      await open(viewer, true);
      const texts = await viewer
        .locator("tbody tr[aria-rowindex]:not([hidden])")
        .evaluateAll((elements) =>
          elements.map((row) => [...row.querySelectorAll("td")].map((td) => td.textContent)),
        );
      expect(texts).toEqual([
        ["Viti M6", "120"],
        ["Dadi M6", "80"],
      ]);
      expect(await viewer.locator("tbody input, tbody button").count()).toBe(0);
      await viewer.screenshot({ path: join(SCREENS, "line-grid-view.png") });
    } finally {
      await viewer.close();
    }
  });
});
