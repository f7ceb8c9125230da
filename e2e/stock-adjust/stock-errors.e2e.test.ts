import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { utils, write } from "@e965/xlsx";
import type { AppPage } from "../support/app-page";
import { openPeerSession, peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import { api } from "../../src/tavix-api";
import { loadedTable } from "../articles/support";
import {
  ADJUST,
  openArticles,
  chooseArticle,
  chooseFile,
  expectToast,
  gridRow,
  LOCATIONS,
  sentCounts,
  todayText,
  typeCount,
  windowPage,
} from "./support";

const GRID = "Rettifica giacenza";
const FILE = "Inventario articoli da file";
const TOO_LARGE = "La rettifica è troppo grande per un solo salvataggio: dividerla in più file.";
// Just above the demo's article lookup (between 1.0 and 1.2 MB) and below a count of its 10,000 articles
// at six locations.
const MESSAGE_LIMIT = 1_200_000;

const fillDate = async (window: Locator, text: string): Promise<void> => {
  const date = window.getByLabel("Data", { exact: false }).first();
  await date.fill(text);
  await date.press("Tab");
};
const tomorrowText = (): string => {
  const day = new Date(Date.now() + 86_400_000);
  const pad = (n: number): string => String(n).padStart(2, "0");
  return `${pad(day.getDate())}/${pad(day.getMonth() + 1)}/${day.getFullYear()}`;
};

// What a user sees when a save fails: the window and its lines stay, and the failure's message shows.
describe.skipIf(!peerIsBuilt())("failed stock count saves", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let articles: Locator;
  let folder: string;

  beforeAll(async () => {
    folder = await mkdtemp(join(tmpdir(), "stock-errors-"));
    peer = await startPeer();
    ({ app, page, articles } = await openArticles(peer));
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
    await rm(folder, { recursive: true, force: true });
  });

  const save = (): Promise<void> => page.getByRole("button", { name: "Salva" }).click();
  const keptLine = async (window: Locator): Promise<void> => {
    const grid = await loadedTable(window);
    await expect(gridRow(grid, 0).getByLabel("Quarantena", { exact: true }).inputValue()).resolves.toBe(
      "3,00",
    );
  };

  it("keeps the window and its lines on a refusal, a failure and a lost connection", async () => {
    await articles.getByRole("button", { name: GRID, exact: true }).click();
    const window = await windowPage(page, GRID);
    const grid = await loadedTable(window);
    await chooseArticle(page, gridRow(grid, 0), "VIT00005");
    await typeCount(gridRow(grid, 0), "Quarantena", "3");

    await fillDate(window, tomorrowText());
    await save();
    await expectToast(page, "La data della rettifica non può essere successiva a oggi");
    await keptLine(window);

    await fillDate(window, todayText());
    await peer.control("fail", { path: ADJUST, code: 15, message: "Ubicazione 9 non trovata" });
    await save();
    await expectToast(page, "Ubicazione 9 non trovata");
    await keptLine(window);

    await peer.control("delay", { path: ADJUST, ms: 5_000 });
    await save();
    await expect.poll(async () => (await sentCounts(peer)).length).toBe(3);
    await peer.control("drop");
    await expectToast(page, "Connessione non disponibile.");
    await keptLine(window);

    // Back online, the same lines are saved.
    await expect.poll(async () => (await peer.control("state"))["connections"], { timeout: 30_000 }).toBe(1);
    await expect.poll(() => page.getByRole("button", { name: "Salva" }).isEnabled()).toBe(true);
    await save();
    await window.waitFor({ state: "detached" });
    expect((await sentCounts(peer)).at(-1)?.[0]).toEqual([
      { article_id: 5, quantities: [{ quantity: 3000, location_id: 5 }] },
    ]);
  });

  it("says a count too large for one message is to be split, and sends nothing", async () => {
    await app.close();
    await peer.control("reset");
    const session = await openPeerSession(peer.url, "magazzino", "magazzino-demo");
    const codes = Array.from(await api.articoli_select.get_articoli_search(), (row) => row["1"].decode());
    session.socket.close();
    await peer.control("message-limit", { bytes: MESSAGE_LIMIT });
    ({ app, page, articles } = await openArticles(peer));
    await articles.getByRole("button", { name: "Rettifica giacenza da file" }).click();
    const window = await windowPage(page, FILE);

    const book = utils.book_new();
    const rows = [
      ["Codice", ...LOCATIONS.map((l) => l.value)],
      ...codes.map((code) => [code, 1, 2, 3, 4, 5, 6]),
    ];
    utils.book_append_sheet(book, utils.aoa_to_sheet(rows), "Inventario");
    const path = join(folder, "grande.xlsx");
    await writeFile(path, write(book, { type: "buffer", bookType: "xlsx" }) as Buffer);
    await chooseFile(page, window, path);
    const grid = await loadedTable(window);
    await expect
      .poll(() => grid.getAttribute("aria-rowcount"), { timeout: 30_000 })
      .toBe(String(codes.length + 2));

    await fillDate(window, todayText());
    await save();
    await expectToast(page, TOO_LARGE);
    expect(await sentCounts(peer)).toEqual([]);
    await expect(gridRow(grid, 0).getByLabel("Quarantena", { exact: true }).inputValue()).resolves.toBe(
      "5,00",
    );
  });
});
