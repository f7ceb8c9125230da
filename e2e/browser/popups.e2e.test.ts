import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { openFixturePage, SCREENSHOTS, type FixturePage } from "../support/fixture-page";

const FIXTURE = fileURLToPath(new URL("../fixtures/popups", import.meta.url));

const zIndex = (page: Page, selector: string): Promise<string> =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    return element ? getComputedStyle(element).zIndex : "";
  }, selector);

describe("popups, toasts and menus in a browser", () => {
  let fixture: FixturePage | undefined;
  let page: Page;
  let failures: readonly string[] = [];

  beforeAll(async () => {
    fixture = await openFixturePage(FIXTURE);
    page = fixture.page;
    failures = fixture.failures;
  });
  afterAll(() => fixture?.close());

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
    // Timed in the page from the DOM changes themselves: the toast added, marked fading, removed.
    const timing = page.evaluate(
      () =>
        new Promise<{ fade: number; gone: number }>((resolve) => {
          let toast: Element | undefined;
          let shownAt = 0;
          let fadeAt = 0;
          const observer = new MutationObserver(() => {
            const now = performance.now();
            toast ??= [...document.querySelectorAll("[role='alert']")].find((element) =>
              element.textContent?.includes("Salvataggio non riuscito"),
            );
            if (!toast) return;
            if (!shownAt) shownAt = now;
            if (!fadeAt && toast.hasAttribute("data-fading")) fadeAt = now;
            if (fadeAt && !toast.isConnected) {
              observer.disconnect();
              resolve({ fade: fadeAt - shownAt, gone: now - fadeAt });
            }
          });
          observer.observe(document.body, {
            subtree: true,
            childList: true,
            attributes: true,
            attributeFilter: ["data-fading"],
          });
        }),
    );
    await page.getByRole("button", { name: "Mostra avviso" }).click();
    const toast = page.getByRole("alert").filter({ hasText: "Salvataggio non riuscito" });
    await toast.waitFor({ state: "visible" });
    expect(await zIndex(page, "[data-plinthkit-toasts]")).toBe("22000");
    expect(await toast.getAttribute("aria-live")).toBe("assertive");
    await page.screenshot({ path: join(SCREENSHOTS, "popups-danger-toast.png") });
    const { fade, gone } = await timing;
    // 800 ms to the fade, then 1,000 ms more before the toast goes; timers never fire early.
    expect(fade).toBeGreaterThanOrEqual(795);
    expect(fade).toBeLessThan(1300);
    expect(gone).toBeGreaterThanOrEqual(995);
    expect(gone).toBeLessThan(1500);
    expect(await toast.count()).toBe(0);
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

  it("searches the menu by typeahead within 700 ms, afresh after a pause, and lets Tab move on", async () => {
    const focused = (): Promise<string> => page.evaluate(() => document.activeElement?.textContent ?? "");
    await page.getByRole("button", { name: "Esporta" }).focus();
    await page.keyboard.press("ArrowDown");
    const menu = page.getByRole("menu", { name: "Formati" });
    await menu.waitFor({ state: "visible" });
    await expect.poll(focused).toContain("Esporta CSV");
    // "e" moves on to "Esporta PDF", "es" searches on from there.
    await page.keyboard.type("es");
    await expect.poll(focused).toContain("Esporta foglio");
    await page.waitForTimeout(800);
    await page.keyboard.type("sp");
    await expect.poll(focused).toContain("Spedisci");
    await page.screenshot({ path: join(SCREENSHOTS, "popups-menu-typeahead.png") });
    await page.waitForTimeout(800);
    await page.keyboard.type("s");
    await expect.poll(focused).toContain("Stampa");
    await page.keyboard.press("Tab");
    await menu.waitFor({ state: "hidden" });
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("after-menu");
    expect(await page.locator("#chosen").textContent()).toBe("print");
    expect(failures).toEqual([]);
  });
});
