import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { mapSeq, wireText } from "../../src/tavix/wire";
import { openPeerSession, startPeer, type PeerSession, type RunningPeer } from "../peer/peerHarness";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";
import { ADMIN } from "../session/support";

const FIXTURE = fileURLToPath(new URL("../fixtures/lookups", import.meta.url));
const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));
const LOCATIONS = { variant: "Locations" } as const;
const SAVE_PATH = "settings_anagrafiche::save_simple_registry";

/** Lower case without accents: what a user types for a text with accents. */
const fold = (text: string): string => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
const words = (text: string): string[] =>
  fold(text)
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean);

describe("lookups against the peer in a browser", () => {
  let peer: RunningPeer;
  let reader: PeerSession;
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const failures: string[] = [];

  const shot = (name: string) => page.screenshot({ path: join(SCREENSHOTS, `lookups-${name}.png`) });
  const combobox = (name: string): Locator => page.getByRole("combobox", { name });
  // The list that a field controls: closed lists of other fields may still be in the document.
  const listOf = async (field: Locator): Promise<Locator> => {
    await expect.poll(() => field.getAttribute("aria-expanded")).toBe("true");
    const id = await field.getAttribute("aria-controls");
    if (!id) throw new Error("the field controls no list");
    return page.locator(`[id="${id}"]`);
  };
  const optionTexts = (list: Locator) => (): Promise<string[]> => list.getByRole("option").allTextContents();
  const optionNamed = (list: Locator, text: string): Locator =>
    list
      .getByRole("option")
      .filter({ hasText: new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) });
  /** Each option's cells joined by a blank. */
  const optionCells = (list: Locator): Promise<string[]> =>
    list
      .getByRole("option")
      .evaluateAll((options) =>
        options.map((option) => Array.from(option.children, (cell) => cell.textContent ?? "").join(" ")),
      );
  const locationName = async (id: number): Promise<string> =>
    wireText((await api.settings_anagrafiche.get_simple_registry_entry(LOCATIONS, id)).value);

  beforeAll(async () => {
    peer = await startPeer();
    reader = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    out = await buildFixture(FIXTURE);
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("pageerror", (error) => failures.push(error.message));
    await mkdir(SCREENSHOTS, { recursive: true });
    await page.goto(`${site.url}?peer=${encodeURIComponent(peer.url)}`, { waitUntil: "load" });
    await page.waitForFunction(() => (window as { __ready?: boolean }).__ready === true);
    await page.getByRole("textbox", { name: "Utente" }).fill(ADMIN.username);
    await page.getByLabel("Password").fill(ADMIN.password);
    await page.getByRole("button", { name: "Accedi" }).click();
    // The articles are the slowest lookup: the field is enabled once its rows are in.
    await page.getByRole("combobox", { name: "Articolo", disabled: false }).waitFor({ timeout: 30_000 });
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    reader?.socket.close();
    await peer?.stop();
    if (out) await rm(out, { recursive: true, force: true });
  });

  it("finds an article among 10,000 by folded word beginnings", async () => {
    const rows = mapSeq(await api.articoli_select.get_articoli_search(), (row) => ({
      code: wireText(row[1]),
      description: wireText(row[2]),
    }));
    expect(rows.length).toBe(10_000);
    // An article whose description has an accent, and a query of its words' folded beginnings.
    const target = rows.find((row) => /[àèéìòù]/.test(row.description) && words(row.description).length >= 3);
    if (!target) throw new Error("no article with an accented description");
    const query = words(target.description)
      .slice(0, 3)
      .map((word) => word.slice(0, 4))
      .join(" ");
    const field = combobox("Articolo");
    await field.click();
    await field.fill(query);
    const list = await listOf(field);
    const shown = `${target.code}${target.description}`;
    await expect.poll(optionTexts(list)).toContain(shown);
    const found = await optionCells(list);
    for (const text of found) {
      for (const part of query.split(" "))
        expect(words(text).some((word) => word.startsWith(part))).toBe(true);
    }
    await shot("article-folded-search");
    await optionNamed(list, shown).click();
    await expect.poll(() => field.inputValue()).toBe(`${target.code} - ${target.description}`);
    expect(failures).toEqual([]);
  });

  it("walks the classification tree down to a leaf and keeps its filter path", async () => {
    const nodes = mapSeq(await api.articoli_select.get_classificazioni(), (row) => ({
      id: row[0],
      parent: row[1],
      label: wireText(row[2]),
      path: wireText(row[4]),
    })).filter((node) => node.id !== 0);
    const children = (id: number) => nodes.filter((node) => node.parent === id);
    const pathTo = (leaf: (typeof nodes)[number]) => {
      const found = [leaf];
      for (let at = leaf; at.parent !== 0;) {
        const parent = nodes.find((node) => node.id === at.parent);
        if (!parent) break;
        found.unshift(parent);
        at = parent;
      }
      return found;
    };
    const leaf = nodes.find((node) => children(node.id).length === 0 && pathTo(node).length >= 3);
    if (!leaf) throw new Error("no classification three levels deep");
    const path = pathTo(leaf);

    const field = combobox("Classificazione");
    await field.click();
    const list = await listOf(field);
    let parent = 0;
    for (const [level, node] of path.entries()) {
      const expected = ["Indietro", ...children(parent).map((child) => child.label)];
      await expect.poll(optionTexts(list)).toEqual(expected);
      if (level === path.length - 1) await shot("classification-leaf-level");
      await optionNamed(list, node.label).click();
      parent = node.id;
    }
    await expect.poll(() => field.textContent()).toContain(path.map((node) => node.label).join(" / "));
    await expect
      .poll(() => page.getByRole("status", { name: "Filtro classificazione" }).textContent())
      .toBe(`${leaf.path}>${leaf.id}`);
  });

  it("finds Forlì by typing forli", async () => {
    const field = combobox("Comune");
    await field.click();
    await field.fill("forli");
    const list = await listOf(field);
    await expect.poll(optionTexts(list)).toContain("Forlì (FC)Emilia-Romagna");
    await shot("municipality-forli");
    await optionNamed(list, "Forlì (FC)Emilia-Romagna").click();
    await expect.poll(() => field.inputValue()).toBe("Forlì (FC)");
  });

  async function openLocationEditor(id: number): Promise<Locator> {
    await page.getByRole("textbox", { name: "Id ubicazione" }).fill(String(id));
    await page.getByRole("button", { name: "Modifica ubicazione" }).click();
    const dialog = page.getByRole("dialog", { name: "Ubicazione" });
    await dialog.waitFor({ state: "visible" });
    return dialog;
  }

  it("saves a location from the editor popup: the peer stores the new name", async () => {
    const [first] = mapSeq(await api.general.get_ubicazioni(), (row) => ({
      id: row[0],
      name: wireText(row[1]),
    }));
    if (!first) throw new Error("no location");
    const dialog = await openLocationEditor(first.id);
    const name = dialog.getByRole("textbox", { name: "Nome" });
    await expect.poll(() => name.inputValue()).toBe(first.name);
    await name.fill("Magazzino collaudo");
    await dialog.getByRole("button", { name: "Salva" }).click();
    await dialog.waitFor({ state: "hidden" });
    await expect.poll(() => locationName(first.id)).toBe("Magazzino collaudo");
    // The page's location select follows through the invalidation broadcast.
    await combobox("Ubicazione").click();
    await expect.poll(optionTexts(await listOf(combobox("Ubicazione")))).toContain("Magazzino collaudo");
    await page.keyboard.press("Escape");
  });

  it("a failed save keeps the popup with the user's text and shows the server's error", async () => {
    const [first] = mapSeq(await api.general.get_ubicazioni(), (row) => ({
      id: row[0],
      name: wireText(row[1]),
    }));
    if (!first) throw new Error("no location");
    await peer.control("fail", { path: SAVE_PATH, code: 15, message: "Salvataggio rifiutato dal server" });
    const dialog = await openLocationEditor(first.id);
    const name = dialog.getByRole("textbox", { name: "Nome" });
    await name.fill("Nome che non passa");
    await dialog.getByRole("button", { name: "Salva" }).click();
    const toast = page.getByRole("alert").filter({ hasText: "Salvataggio rifiutato dal server" });
    await toast.waitFor({ state: "visible" });
    await shot("editor-popup-failed-save");
    expect(await dialog.isVisible()).toBe(true);
    expect(await name.inputValue()).toBe("Nome che non passa");
    expect(await locationName(first.id)).toBe(first.name);
    expect(failures).toEqual([]);
  });
});
