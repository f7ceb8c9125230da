import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { utils, write } from "@e965/xlsx";
import { loginAs, openSection, shoot } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { openPeerSession, peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { api } from "../../src/tavix-api";
import { passwordProtectedWorkbook } from "../../src/modules/articoli/__tests__/workbookFixtures";
import { loadedTable } from "../articles/support";
import {
  chooseFile,
  closeToasts,
  expectLiveToast,
  gridRow,
  LOCATIONS,
  packedToday,
  sentCounts,
  todayText,
  typeCount,
  windowPage,
} from "./support";

const TITLE = "Inventario articoli da file";
const ARTICLE_COUNT = 20_000;
const HEADER_MESSAGE = "Il file deve avere una riga per articolo e una colonna per ogni ubicazione visibile";
const labels = LOCATIONS.map((l) => l.value);

type Cell = string | number | boolean;
const sheet = (rows: Cell[][], bookType: "xlsx" | "xls" = "xlsx"): Buffer => {
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet(rows), "Inventario");
  return Buffer.from(write(book, { type: "buffer", bookType }) as Buffer);
};
const csvOf = (rows: Cell[][]): Buffer => Buffer.from(rows.map((row) => row.join(";")).join("\n") + "\n");

// A stock count read from spreadsheet files, corrected and saved, against a peer of 20,000 articles.
describe.skipIf(!peerIsBuilt())("the stock count from a file", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let window: Locator;
  let folder: string;
  let codes: string[];

  const code = (index: number): string => {
    const found = codes.at(index);
    if (found === undefined) throw new Error(`the peer has no article at ${index}`);
    return found;
  };
  const file = async (name: string, bytes: Buffer): Promise<string> => {
    const path = join(folder, name);
    await writeFile(path, bytes);
    return path;
  };
  const shownCodes = async (grid: Locator): Promise<string[]> => {
    const fields = grid.getByRole("combobox", { name: "Articolo", exact: true });
    const values = await fields.evaluateAll((elements) =>
      elements.filter((e) => e.closest("tr:not([hidden])")).map((e) => (e as HTMLInputElement).value),
    );
    return values.map((text) => text.split(" - ")[0] ?? "");
  };

  beforeAll(async () => {
    folder = await mkdtemp(join(tmpdir(), "stock-file-"));
    // Seeding 20,000 articles takes a while on a loaded machine, until the seed is kept.
    peer = await startPeer({ args: ["--articles", String(ARTICLE_COUNT)], startTimeoutMs: 180_000 });
    const session = await openPeerSession(peer.url, "magazzino", "magazzino-demo");
    codes = Array.from(await api.articoli_select.get_articoli_search(), (row) => row["1"].decode());
    session.socket.close();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "magazzino");
    const articles = await openSection(page, "Articoli");
    await articles.getByRole("button", { name: "Rettifica giacenza da file" }).click();
    window = await windowPage(page, TITLE);
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
    await rm(folder, { recursive: true, force: true });
  });
  // A notice of one case is not left over the next case's grid and screenshot.
  afterEach(async () => {
    if (page) await closeToasts(page);
  });

  it("explains the file and shows an empty grid", async () => {
    await window.getByText("Nessun file selezionato").waitFor();
    await expect(window.locator("b").innerText()).resolves.toBe(" Codice");
    await expect(window.innerText()).resolves.toContain(
      "Il file deve contenere una riga per articolo: la prima colonna è Codice, seguita da una colonna per ogni ubicazione visibile.",
    );
    await loadedTable(window);
    await shoot(page, "inventario-da-file-vuoto");
  });

  it("reads a semicolon CSV, and the same file again keeps a correction made by hand", async () => {
    const [a, b, c] = [code(0), code(1), code(2)];
    const path = await file(
      "conteggio.csv",
      csvOf([
        ["Codice", ...labels],
        [a, "1,5", "", "", "", "", ""],
        [` ${b.toLowerCase()} `, "", "", "", "2", "", ""],
        [c, "", "", "", "", "", "3"],
      ]),
    );
    await chooseFile(page, window, path);
    const grid = await loadedTable(window);
    // The first file waits for the codes of all 20,000 articles, which the window began reading when it opened.
    await expect.poll(() => shownCodes(grid), { timeout: 90_000 }).toEqual([a, b, c, ""]);
    await window.getByText("conteggio.csv").waitFor();
    await expect(
      gridRow(grid, 0).getByLabel("Magazzino centrale", { exact: true }).inputValue(),
    ).resolves.toBe("1,50");
    await typeCount(gridRow(grid, 1), "Quarantena", "9");
    await chooseFile(page, window, path);
    await page.waitForTimeout(500);
    await expect(gridRow(grid, 1).getByLabel("Quarantena", { exact: true }).inputValue()).resolves.toBe(
      "9,00",
    );
  });

  it("refuses bad files with their message and leaves the grid as it was", async () => {
    const grid = await loadedTable(window);
    const before = await shownCodes(grid);
    const good = (row: number): Cell[] => [code(row), 1, 1, 1, 1, 1, 1];
    const header = ["Codice", ...labels];
    const quarantena = (value: Cell): Cell[] => [code(3), 0, 0, 0, 0, value, 0];
    const cases: [string, Buffer, string][] = [
      ["numerica.xlsx", sheet([["Codice", 1, 2, 3, 4, 5, 6], good(0)]), HEADER_MESSAGE],
      ["troppe.xlsx", sheet([[...header, "7"], good(0)]), HEADER_MESSAGE],
      ["poche.xls", sheet([header.slice(0, 6), good(0)], "xls"), HEADER_MESSAGE],
      ["articolo.csv", csvOf([["Articolo", ...labels], good(0)]), HEADER_MESSAGE],
      [
        "proto.csv",
        csvOf([["Codice", ...labels.slice(0, 5), "__proto__"]]),
        "Ubicazione non riconosciuta: __proto__",
      ],
      [
        "doppia.xlsx",
        sheet([["Codice", ...labels.slice(0, 5), "1"]]),
        "Il file contiene ubicazioni duplicate o mancanti",
      ],
      [
        "sconosciuto.xlsx",
        sheet([header, good(0), ["X1", 1, 1, 1, 1, 1, 1]]),
        "Articolo non trovato alla riga 3: X1",
      ],
      [
        "negativa.xls",
        sheet([header, good(0), good(1), quarantena(-1)], "xls"),
        "Quantità non valida alla riga 4, colonna Quarantena",
      ],
      [
        "testo.csv",
        csvOf([header, good(0), good(1), quarantena("abc")]),
        "Quantità non valida alla riga 4, colonna Quarantena",
      ],
      [
        "vuota.csv",
        Buffer.from(`${header.join(";")}\n${good(0).join(";")}\n\n${quarantena("-1").join(";")}\n`),
        "Quantità non valida alla riga 4, colonna Quarantena",
      ],
      [
        "casuale.xlsx",
        Buffer.from(Array.from({ length: 8192 }, (_, i) => (i * 7919 + 13) % 256)),
        "File non valido",
      ],
      [
        "immagine.xlsx",
        Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000", "hex"),
        "File non valido",
      ],
      ["troncato.xlsx", sheet([header, good(0)]).subarray(0, 600), "File non valido"],
      ["protetto.xlsx", Buffer.from(passwordProtectedWorkbook()), "File non valido"],
      ["enorme.csv", Buffer.alloc(64 * 1024 * 1024 + 1, 0x20), "Il file supera i 64 MB."],
    ];
    let shot = false;
    for (const [name, bytes, message] of cases) {
      await closeToasts(page);
      await chooseFile(page, window, await file(name, bytes));
      await expectLiveToast(page, message);
      expect(await shownCodes(grid), name).toEqual(before);
      if (!shot) {
        await shoot(page, "inventario-da-file-errore");
        shot = true;
      }
    }
  });

  it("refuses the bare label of two locations labelled alike and reads the labels with their ids", async () => {
    const grid = await loadedTable(window);
    const before = await shownCodes(grid);
    const twins = grid.getByRole("columnheader", { name: "Magazzino", exact: true });
    // Two more locations, both "Magazzino", which the window hears of as the lookups change.
    await peer.control("rows", {
      table: "locations",
      rows: [
        { id: 7, value: "Magazzino" },
        { id: 8, value: "Magazzino" },
      ],
    });
    await peer.control("event", { domains: ["select-data"] });
    try {
      await expect.poll(() => twins.count(), { timeout: 30_000 }).toBe(2);
      await closeToasts(page);
      await chooseFile(
        page,
        window,
        await file(
          "etichetta.xlsx",
          sheet([
            ["Codice", ...labels, "Magazzino", "Magazzino [8]"],
            [code(0), 0, 0, 0, 0, 0, 0, 1, 2],
          ]),
        ),
      );
      await expectLiveToast(page, "Ubicazione non riconosciuta: Magazzino");
      expect(await shownCodes(grid)).toEqual(before);
      await chooseFile(
        page,
        window,
        await file(
          "con-id.xlsx",
          sheet([
            ["Codice", "magazzino [8]", ...labels, "7"],
            [code(0), 2, 0, 0, 0, 0, 0, 0, 1],
          ]),
        ),
      );
      await expect.poll(() => shownCodes(grid), { timeout: 30_000 }).toEqual([code(0), ""]);
      // The grid lists the locations in their order: 7 before 8.
      const counts = gridRow(grid, 0).getByLabel("Magazzino", { exact: true });
      await expect(counts.first().inputValue()).resolves.toBe("1,00");
      await expect(counts.nth(1).inputValue()).resolves.toBe("2,00");
    } finally {
      await peer.control("reset");
      await peer.control("event", { domains: ["select-data"] });
      await expect.poll(() => twins.count(), { timeout: 30_000 }).toBe(0);
    }
  });

  it("fills the grid with 20,000 articles, reaches the last one and saves a corrected cell", async () => {
    const rows: Cell[][] = [["Codice", ...labels]];
    codes.forEach((code, i) => rows.push([code, i % 7, 0, (i * 3) % 5, 0, 0, i % 2]));
    await chooseFile(page, window, await file("inventario.xlsx", sheet(rows)));
    await window.getByText("inventario.xlsx").waitFor();
    const grid = await loadedTable(window);
    // The header row, the articles and the trailing line.
    await expect
      .poll(() => grid.getAttribute("aria-rowcount"), { timeout: 30_000 })
      .toBe(String(ARTICLE_COUNT + 2));
    await typeCount(gridRow(grid, 0), "Quarantena", "4");
    await shoot(page, "inventario-da-file-pieno");

    // The last line is reached by scrolling, and only the lines near the view exist.
    await gridRow(grid, 0).getByLabel("Quarantena", { exact: true }).focus();
    await grid.evaluate((table) => {
      for (let e = table.parentElement; e; e = e.parentElement)
        if (e.scrollHeight > e.clientHeight + 1000) e.scrollTop = e.scrollHeight;
    });
    const last = code(-1);
    await expect.poll(async () => (await shownCodes(grid)).includes(last), { timeout: 15_000 }).toBe(true);
    expect(await grid.locator("tr").count()).toBeLessThan(400);

    const date = window.getByLabel("Data", { exact: false }).first();
    await date.fill(todayText());
    await date.press("Tab");
    await page.getByRole("button", { name: "Salva" }).click();
    await window.waitFor({ state: "detached", timeout: 60_000 });
    const [sent] = await sentCounts(peer);
    const [adjustments, day] = sent as [{ article_id: number; quantities: unknown[] }[], number];
    const [first, second] = adjustments;
    expect(day).toBe(packedToday());
    expect(adjustments).toHaveLength(ARTICLE_COUNT);
    expect(first).toEqual({
      article_id: first?.article_id,
      quantities: [{ quantity: 4000, location_id: 5 }],
    });
    expect(second?.quantities).toEqual([
      { quantity: 1000, location_id: 1 },
      { quantity: 3000, location_id: 3 },
      { quantity: 1000, location_id: 6 },
    ]);
  });
});
