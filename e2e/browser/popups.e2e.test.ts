import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";

const FIXTURE = fileURLToPath(new URL("../fixtures/popups", import.meta.url));
const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));

const zIndex = (page: Page, selector: string): Promise<string> =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    return element ? getComputedStyle(element).zIndex : "";
  }, selector);

describe("popups, toasts and menus in a browser", () => {
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const failures: string[] = [];

  beforeAll(async () => {
    out = await buildFixture(FIXTURE);
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load" });
    await page.waitForFunction(() => (window as { __ready?: boolean }).__ready === true);
    await mkdir(SCREENSHOTS, { recursive: true });
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    if (out) await rm(out, { recursive: true, force: true });
  });

  it("stacks a dialog over a popup and closes only the top one on Escape", async () => {
    await page.getByRole("button", { name: "Apri popup" }).click();
    const popup = page.getByRole("dialog", { name: "Articolo" });
    await popup.waitFor({ state: "visible" });
    await page.getByRole("button", { name: "Apri dialogo" }).click();
    const dialog = page.getByRole("dialog", { name: "Modifica giacenza" });
    await dialog.waitFor({ state: "visible" });
    await expect.poll(() => dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
    expect(await zIndex(page, "[data-plinthkit-popup-layer]")).toBe("20000");
    expect(await dialog.getByRole("button", { name: "Salva" }).isVisible()).toBe(true);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SCREENSHOTS, "popups-dialog-over-popup.png") });

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    expect(await popup.isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await popup.waitFor({ state: "hidden" });
    expect(failures).toEqual([]);
  });

  it("fades a toast out at its timeout and removes it a second later", async () => {
    const shownAt = Date.now();
    await page.getByRole("button", { name: "Mostra avviso" }).click();
    const toast = page.getByRole("alert").filter({ hasText: "Salvataggio non riuscito" });
    await toast.waitFor({ state: "visible" });
    expect(await zIndex(page, "[data-plinthkit-toasts]")).toBe("22000");
    expect(await toast.getAttribute("aria-live")).toBe("assertive");
    await page.screenshot({ path: join(SCREENSHOTS, "popups-danger-toast.png") });
    await expect
      .poll(() => toast.evaluate((el) => getComputedStyle(el).opacity), { timeout: 3000 })
      .toBe("0");
    await toast.waitFor({ state: "detached", timeout: 3000 });
    // 800 ms to the fade, then 1,000 ms more before the toast goes.
    expect(Date.now() - shownAt).toBeGreaterThanOrEqual(1750);
  });

  it("drives a menu with the keyboard", async () => {
    const trigger = page.getByRole("button", { name: "Esporta" });
    await trigger.focus();
    await page.keyboard.press("ArrowDown");
    const menu = page.getByRole("menu", { name: "Formati" });
    await menu.waitFor({ state: "visible" });
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.textContent ?? ""))
      .toContain("Esporta CSV");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.type("s");
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.textContent ?? ""))
      .toContain("Stampa");
    await page.screenshot({ path: join(SCREENSHOTS, "popups-menu-keyboard.png") });
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator("#chosen").textContent()).toBe("print");
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")))
      .toBe("Esporta");
    expect(failures).toEqual([]);
  });
});
