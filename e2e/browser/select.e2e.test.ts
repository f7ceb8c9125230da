import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture, supportFile } from "../support/build-fixture";
import type { Leaks } from "../support/leaks";
import { serveStatic, type StaticSite } from "../support/static-server";

const FIXTURE = fileURLToPath(new URL("../fixtures/select", import.meta.url));
const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));

interface SelectFixture {
  diagnostics(): { name: string; allocated: number; active: number }[];
  settle(): Promise<void>;
  nodes(): number;
  cycle(count: number): Promise<void>;
  remount(count: number): Promise<void>;
}

declare global {
  interface Window {
    __selectFixture: SelectFixture;
    __leaks(): Leaks;
  }
}

describe("select lists in a browser", () => {
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const failures: string[] = [];

  const measure = () => page.evaluate(() => ({ ...window.__leaks(), nodes: window.__selectFixture.nodes() }));

  beforeAll(async () => {
    out = await buildFixture(FIXTURE, { publicFiles: [supportFile("leak-harness.js")] });
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load" });
    await page.waitForFunction(() => (window as { __ready?: boolean }).__ready === true);
    await page.evaluate(() => window.__selectFixture.settle());
    await mkdir(SCREENSHOTS, { recursive: true });
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    if (out) await rm(out, { recursive: true, force: true });
  });

  /** Runs 5 rounds for the baseline (pool slots, once-per-document set-up), then 100 that must add nothing. */
  const roundsLeaveNothing = async (rounds: "cycle" | "remount") => {
    await page.evaluate((name) => window.__selectFixture[name](5), rounds);
    const before = await measure();
    await page.evaluate((name) => window.__selectFixture[name](100), rounds);
    const after = await measure();
    expect(after).toEqual(before);
    expect(after.timers).toBe(0);
    expect(after.frames).toBe(0);
    const pools = await page.evaluate(() => window.__selectFixture.diagnostics());
    expect(pools.every((pool) => pool.active === 0)).toBe(true);
    expect(failures).toEqual([]);
    return pools;
  };

  it("leaves no node, listener, timer or frame behind after 100 openings of a list and a tooltip", async () => {
    const pools = await roundsLeaveNothing("cycle");
    expect(pools.map((pool) => pool.name).sort()).toEqual(["select-list", "tooltip"]);
    // Each opening reuses a slot that the previous one gave back.
    expect(pools.every((pool) => pool.allocated <= 2)).toBe(true);
  });

  it("leaves nothing behind after 100 disposals of a page with its list and tooltip open", async () => {
    await roundsLeaveNothing("remount");
  });

  it("filters, moves and selects in a search select driven by the keyboard", async () => {
    const field = page.getByRole("combobox", { name: "Articolo" });
    await field.click();
    const listbox = page.locator(`[id="${await field.getAttribute("aria-controls")}"]`);
    await listbox.waitFor({ state: "visible" });
    // 200 rows, of which at most three pages are drawn.
    expect(await listbox.getByRole("option").count()).toBe(24);
    await page.keyboard.type("vite AUTO");
    await expect.poll(() => listbox.getByRole("option").count()).toBe(24);
    const first = listbox.getByRole("option").first();
    expect(await first.textContent()).toContain("Vite autofilettante");
    await page.keyboard.type(" 14");
    // Every word must begin one of the row's words: 14, 142 and 146 begin with "14".
    await expect
      .poll(() => listbox.getByRole("option").allTextContents())
      .toEqual([
        "ART-014Vite autofilettante 14",
        "ART-142Vite autofilettante 142",
        "ART-146Vite autofilettante 146",
      ]);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("2");
    await expect.poll(() => listbox.getByRole("option").count()).toBeGreaterThan(1);
    await page.keyboard.press("ArrowDown");
    const active = await field.getAttribute("aria-activedescendant");
    expect(await page.locator(`[id="${active}"]`).textContent()).toContain("Vite autofilettante");
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SCREENSHOTS, "select-search-keyboard.png") });
    const chosen = (await page.locator(`[id="${active}"]`).textContent()) ?? "";
    await page.keyboard.press("Enter");
    await listbox.waitFor({ state: "hidden" });
    const code = chosen.slice(0, 7);
    expect(await field.inputValue()).toContain(code);
    expect(await page.getByTestId("chosen").textContent()).toBe(`${Number(code.slice(4))} / 1`);
    expect(await field.getAttribute("aria-expanded")).toBe("false");
    expect(failures).toEqual([]);
  });

  it("opens a list above an anchor at the bottom of the window", async () => {
    const anchor = page.getByRole("combobox", { name: "In fondo" });
    await anchor.click();
    const listbox = page.locator(`[id="${await anchor.getAttribute("aria-controls")}"]`);
    await listbox.waitFor({ state: "visible" });
    await page.waitForTimeout(300);
    const box = await anchor.boundingBox();
    const list = await listbox.boundingBox();
    if (!box || !list) throw new Error("the anchor and its list must be laid out");
    expect(list.y + list.height).toBeLessThanOrEqual(box.y + 0.5);
    await page.screenshot({ path: join(SCREENSHOTS, "select-list-above-bottom-anchor.png") });
    await page.keyboard.press("Escape");
    await listbox.waitFor({ state: "hidden" });
  });
});
