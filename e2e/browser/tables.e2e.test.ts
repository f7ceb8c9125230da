import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { buildTablesFixture } from "../fixtures/tables/build-tables-fixture";
import type {} from "../fixtures/tables/fixture-api";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { serveStatic, type StaticSite } from "../support/static-server";
import { calls } from "../support/peer-records";
import { ADMIN } from "../session/support";

const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));
const TABLE = "articoli_main_page::get_giacenze";
const EXPORT = "articoli_main_page::get_giacenze_export";
const ROWS = 1_000_000;
const SEED = 42;
// Rows of the smaller table the export cases use, so that a PDF of it stays quick to make.
const EXPORT_ROWS = 2_500;
// The chunks of a 48px-row table stay near the viewport: a few dozen rows, never thousands.
const MAX_ROW_ELEMENTS = 200;
const LOAD_MS = 60_000;
// Reading a million rows to the end, on a busy two-core machine.
const READ_ALL_MS = 240_000;
// Rows of one display page: floor(33,000,000 px / 48 px / 100) × 100, a page of data being 100 rows.
const DISPLAY_PAGE_ROWS = 687_500;
// Position of `code` among the fields of a stock row, as the generator numbers them.
const CODE_POSITION = 4;

/** The generator's mixed number of row i at field position k (the peer's generated tables). */
function mix(i: number, seed: number, k: number): number {
  return (((i % 1_000_003) * 7919 + (seed % 1_000_003) + k) % 1_000_003) >>> 0;
}

/** The generated code of row i. */
function generatedCode(i: number, seed: number): string {
  return `Code ${String(mix(i, seed, CODE_POSITION)).padStart(7, "0")}`;
}

/** Independent per-unit sums of `quantity`, the second split integer of a stock row (position 1). */
function expectedQuantityTotals(rows: number, seed: number): Map<string, bigint> {
  const units = ["pz", "kg", "lt"];
  const sums = new Map(units.map((unit) => [unit, 0n]));
  for (let i = 0; i < rows; i++) {
    const magnitude = 2n * 100_000_000_000n + BigInt(mix(i, seed, 1));
    const unit = units[i % 3] as string;
    sums.set(unit, (sums.get(unit) ?? 0n) + (i % 7 === 6 ? -magnitude : magnitude));
  }
  return sums;
}

const sha256 = (bytes: Uint8Array): string => createHash("sha256").update(bytes).digest("hex");

interface ExportRecord {
  readonly path: string;
  readonly format: string;
  readonly bytes: number;
  readonly sha256: string;
}

declare global {
  interface Window {
    __saved?: { options: unknown; chunks: number[][]; closed: boolean; aborted: boolean };
  }
}

describe("tables in Chromium against the peer", () => {
  let out: string;
  let site: StaticSite;
  let peer: RunningPeer;
  let browser: BrowserSession;
  const failures: string[] = [];

  const open = async (init?: () => void): Promise<Page> => {
    const page = await browser.newPage();
    page.setDefaultTimeout(LOAD_MS);
    page.on("pageerror", (error) => failures.push(error.message));
    if (init) await page.addInitScript(init);
    const query = new URLSearchParams({ server: peer.url, user: ADMIN.username, password: ADMIN.password });
    await page.goto(`${site.url}?${query.toString()}`, { waitUntil: "load" });
    await page.waitForFunction(() => window.__tables?.loginResult() === "success");
    return page;
  };
  const table = (page: Page) => page.getByRole("table");
  const rowElements = (page: Page) => page.locator("tr[aria-rowindex]").count();
  // Rows take part in the table's grid directly, so their first cells tell where they are.
  const visibleCodes = (page: Page, count: number) =>
    page.evaluate((n) => {
      const headerBottom = document.querySelector("thead")?.getBoundingClientRect().bottom ?? 0;
      return [...document.querySelectorAll<HTMLTableRowElement>("tr[aria-rowindex]")]
        .map((row) => ({ index: Number(row.getAttribute("aria-rowindex")), cell: row.cells[0] }))
        .filter(
          ({ index, cell }) =>
            index > 1 && cell?.checkVisibility() && cell.getBoundingClientRect().bottom > headerBottom,
        )
        .sort((a, b) => a.index - b.index)
        .slice(0, n)
        .map(({ cell }) => cell?.textContent ?? "");
    }, count);
  const exportsOf = async (path: string): Promise<ExportRecord[]> =>
    ((await peer.control("exports")).exports as ExportRecord[]).filter((entry) => entry.path === path);

  beforeAll(async () => {
    peer = await startPeer();
    await peer.control("generate-table", { path: TABLE, rows: ROWS, seed: SEED });
    out = await mkdtemp(join(tmpdir(), "vantrel-tables-"));
    await buildTablesFixture(out);
    site = await serveStatic(out);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    await peer?.stop();
    if (out) await rm(out, { recursive: true, force: true });
    expect(failures).toEqual([]);
  });

  it(
    "lists a million rows: exact totals beyond 2^53, the last row through the pagination bar and back",
    async () => {
      const page = await open();
      try {
        await expect
          .poll(() => table(page).getAttribute("aria-rowcount"), { timeout: LOAD_MS })
          .toBe("1000001");
        await page.locator('tr[aria-rowindex="2"]').waitFor();
        expect(await rowElements(page)).toBeLessThanOrEqual(MAX_ROW_ELEMENTS);

        // The totals are complete once the whole stream has been read.
        const expected = expectedQuantityTotals(ROWS, SEED);
        expect([...expected.values()].every((sum) => (sum < 0n ? -sum : sum) > 2n ** 53n)).toBe(true);
        const units = [...expected.keys()].sort();
        const texts = await page.evaluate(
          (sums) => sums.map(([unit, sum]) => `Totale QTA:${window.__tables.formatQuantity(sum)}${unit}`),
          units.map((unit) => [unit, String(expected.get(unit))] as [string, string]),
        );
        await expect
          .poll(
            () =>
              page
                .getByText("Totale QTA")
                .first()
                .evaluate((label) => label.closest("div")?.textContent),
            {
              timeout: READ_ALL_MS,
            },
          )
          .toContain(texts.join(""));

        // Two display pages of 687,500 rows of 48px each.
        const bar = page.getByRole("navigation", { name: "Paginazione" });
        const pageButton = (n: number) => bar.getByRole("button", { name: `Pagina ${n}`, exact: true });
        await pageButton(2).click();
        await expect.poll(() => pageButton(2).getAttribute("aria-current")).toBe("page");
        await page.locator(`tr[aria-rowindex="${DISPLAY_PAGE_ROWS + 2}"]`).waitFor();
        // The new display page starts at its top once its first frame is drawn; then scroll to its end.
        const last = page.locator(`tr[aria-rowindex="${ROWS + 1}"]`);
        await expect
          .poll(
            async () => {
              await page.evaluate(() => window.__tables.scrollTo(Infinity));
              return last.isVisible();
            },
            { timeout: LOAD_MS },
          )
          .toBe(true);
        expect(await last.locator("td").first().textContent()).toBe(generatedCode(ROWS - 1, SEED));
        expect(await rowElements(page)).toBeLessThanOrEqual(MAX_ROW_ELEMENTS);

        await bar.getByRole("button", { name: "Pagina precedente" }).click();
        await expect.poll(() => pageButton(1).getAttribute("aria-current")).toBe("page");
        const first = page.locator('tr[aria-rowindex="2"]');
        await first.waitFor();
        expect(await first.locator("td").first().textContent()).toBe(generatedCode(0, SEED));
        expect(await rowElements(page)).toBeLessThanOrEqual(MAX_ROW_ELEMENTS);
      } catch (error) {
        await page.screenshot({ path: join(SCREENSHOTS, "tables-million-rows.png") });
        throw error;
      } finally {
        await page.close();
      }
    },
    READ_ALL_MS + 60_000,
  );

  it("sorts by code both ways and clears the sort", async () => {
    const page = await open();
    try {
      const codes = Array.from({ length: ROWS }, (_, i) => mix(i, SEED, CODE_POSITION)).sort((a, b) => a - b);
      const text = (values: number[]) => values.map((value) => `Code ${String(value).padStart(7, "0")}`);
      const shown = 8;
      const header = page.getByRole("columnheader", { name: "Codice" });
      const expectRows = async (direction: string, rows: string[]) => {
        await expect.poll(() => header.getAttribute("aria-sort")).toBe(direction);
        await expect.poll(() => visibleCodes(page, shown), { timeout: LOAD_MS }).toEqual(rows);
      };
      await expect
        .poll(() => visibleCodes(page, shown), { timeout: LOAD_MS })
        .toEqual(Array.from({ length: shown }, (_, i) => generatedCode(i, SEED)));
      // Ascending asks for the column's code minus one, descending for the code itself.
      await header.click();
      await expectRows("ascending", text(codes.slice(0, shown)));
      await header.click();
      await expectRows("descending", text(codes.slice(-shown).reverse()));
      await header.click();
      await expect
        .poll(() => visibleCodes(page, shown), { timeout: LOAD_MS })
        .toEqual(Array.from({ length: shown }, (_, i) => generatedCode(i, SEED)));
      expect(await header.getAttribute("aria-sort")).toBe("none");
    } catch (error) {
      await page.screenshot({ path: join(SCREENSHOTS, "tables-sort.png") });
      throw error;
    } finally {
      await page.close();
    }
  });

  describe("exports", () => {
    beforeAll(async () => {
      await peer.control("generate-table", { path: TABLE, rows: EXPORT_ROWS, seed: SEED });
    });

    const chooseExport = async (page: Page, entry: string): Promise<void> => {
      await page.locator('tr[aria-rowindex="2"]').waitFor();
      await page.getByRole("button", { name: "Esporta" }).click();
      await page.getByRole("menuitem", { name: entry }).click();
    };

    it("writes the file through the browser's save picker, byte for byte what the peer sent", async () => {
      const page = await open(() => {
        const saved = { options: null as unknown, chunks: [] as number[][], closed: false, aborted: false };
        window.__saved = saved;
        Object.assign(window, {
          showSaveFilePicker: async (options: unknown) => {
            saved.options = options;
            return {
              createWritable: async () => ({
                write: async (chunk: Uint8Array) => void saved.chunks.push([...chunk]),
                close: async () => void (saved.closed = true),
                abort: async () => void (saved.aborted = true),
              }),
            };
          },
        });
      });
      try {
        await page.locator('tr[aria-rowindex="2"]').waitFor();
        await page.getByRole("columnheader", { name: "QTA" }).click();
        await page.locator("table:not([data-virtual-loading])").waitFor();
        await chooseExport(page, "Esporta in Excel");
        await page.waitForFunction(() => window.__saved?.closed === true);
        const saved = await page.evaluate(() => window.__saved);
        expect(saved?.options).toEqual({
          suggestedName: "giacenze.xlsx",
          types: [
            {
              description: "Cartella di lavoro Excel",
              accept: { "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet": [".xlsx"] },
            },
          ],
        });
        const file = Uint8Array.from((saved?.chunks ?? []).flat());
        const [record] = await exportsOf(EXPORT);
        expect(record?.format).toBe("Xlsx");
        // QTA sorted ascending: its code 8 minus one.
        expect((await calls(peer, EXPORT)).at(-1)?.arguments[0]).toEqual({ order_by: 7 });
        expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
        expect(saved?.chunks.length).toBeGreaterThan(0);
      } finally {
        await page.close();
      }
    });

    it("downloads the file where there is no save picker", async () => {
      const before = (await exportsOf(EXPORT)).length;
      const page = await open(() => {
        delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
      });
      try {
        const download = page.waitForEvent("download");
        await chooseExport(page, "Esporta in PDF");
        const file = await readFile((await (await download).path()) as string);
        expect((await download).suggestedFilename()).toBe("giacenze.pdf");
        const records = await exportsOf(EXPORT);
        expect(records).toHaveLength(before + 1);
        const record = records.at(-1);
        expect([record?.format, (await calls(peer, EXPORT)).at(-1)?.arguments[0]]).toEqual([
          "Pdf",
          { order_by: 0 },
        ]);
        expect(file.subarray(0, 5).toString("latin1")).toBe("%PDF-");
        expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);
      } finally {
        await page.close();
      }
    });
  });
});
