import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";

const FIXTURE = fileURLToPath(new URL("../fixtures/window-manager", import.meta.url));
const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));

interface WindowManagerFixture {
  settle(): Promise<void>;
  cycle(count: number): Promise<void>;
  remaining(): { nodes: number; pages: number };
  /** The counting harness's figures: listeners, observed targets, pending timers, intervals and frames. */
  leaks(): Record<string, unknown>;
}

declare global {
  interface Window {
    __windowManager: WindowManagerFixture;
  }
}

describe("window manager in a browser", () => {
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const failures: string[] = [];

  const shownRegion = () => page.locator("[role='main'] > .page[role='region']");
  const regionLabel = () => shownRegion().getAttribute("aria-label");
  const section = (title: string) =>
    page.getByRole("navigation", { name: "Sezioni" }).getByRole("button", { name: title });
  const tab = (index: number) =>
    page.getByRole("group", { name: "Finestre aperte" }).locator("span").nth(index);
  const isFocused = (locator: Locator) => locator.evaluate((element) => element === document.activeElement);
  const mainScroll = () => page.getByRole("main").evaluate((element) => element.scrollTop);

  beforeAll(async () => {
    out = await buildFixture(FIXTURE);
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.setDefaultTimeout(10000);
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load", timeout: 60000 });
    await page.waitForFunction(() => typeof window.__windowManager === "object");
    await page.evaluate(() => window.__windowManager.settle());
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    if (out) await rm(out, { recursive: true, force: true });
  });

  it("numbers windows of one definition, shows the most recently used on close, and keeps a hidden form", async () => {
    expect(await regionLabel()).toBe("Clienti");
    expect(await page.getByRole("region").count()).toBe(1);

    // The same definition opened twice; a region is labelled with a number once two have been shown.
    await page.getByRole("button", { name: "Nuovo documento" }).click();
    expect(await regionLabel()).toBe("Documento");
    await section("Ordini").click();
    expect(await regionLabel()).toBe("Ordini");
    await section("Clienti").click();
    await page.getByRole("button", { name: "Nuovo documento" }).click();
    expect(await regionLabel()).toBe("Documento (2)");
    expect(await tab(0).getByRole("button").first().textContent()).toBe("Documento");
    expect(await tab(1).getByRole("button").first().textContent()).toBe("Documento");
    await tab(0).getByRole("button", { name: "Documento", exact: true }).click();
    expect(await regionLabel()).toBe("Documento (1)");

    // Closing the shown window brings back the one used just before it, not its neighbour on the left.
    await section("Ordini").click();
    await tab(1).getByRole("button", { name: "Documento", exact: true }).click();
    expect(await regionLabel()).toBe("Documento (2)");
    await shownRegion().getByRole("button", { name: "Chiudi documento" }).click();
    expect(await regionLabel()).toBe("Ordini");
    expect(await page.getByRole("group", { name: "Finestre aperte" }).locator("span").count()).toBe(1);

    // Edit two fields of the remaining form window, far enough apart that the page scrolls between them.
    await tab(0).getByRole("button", { name: "Documento", exact: true }).click();
    expect(await regionLabel()).toBe("Documento (1)");
    const form = shownRegion();
    const cliente = form.getByLabel("Cliente");
    const descrizione = form.getByLabel("Descrizione riga");
    expect(await form.getByTestId("stato").textContent()).toBe("Invariato");
    await cliente.fill("");
    await cliente.pressSequentially("Bianchi");
    await descrizione.scrollIntoViewIfNeeded();
    await descrizione.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" zincati");
    const scrolled = await mainScroll();
    expect(scrolled).toBeGreaterThan(500);
    const fieldBox = await descrizione.boundingBox();

    // Away to the first section and back, by keyboard; the hidden window was kept as it was left.
    await page.keyboard.press("Alt+1");
    expect(await regionLabel()).toBe("Clienti");
    expect(await mainScroll()).toBe(0);
    // That page's own last focused element, its button pressed earlier, has the focus again.
    expect(await isFocused(page.getByRole("button", { name: "Nuovo documento" }))).toBe(true);
    await page.keyboard.press("Alt+ArrowLeft");
    expect(await regionLabel()).toBe("Documento (1)");
    expect(await cliente.inputValue()).toBe("Bianchi");
    expect(await descrizione.inputValue()).toBe("Bulloni zincati");
    expect(await mainScroll()).toBe(scrolled);
    expect(await descrizione.boundingBox()).toEqual(fieldBox);
    expect(await isFocused(descrizione)).toBe(true);
    expect(await form.getByTestId("stato").textContent()).toBe("Modificato");
    expect(JSON.parse((await form.getByTestId("valore").textContent()) ?? "null")).toEqual({
      cliente: "Bianchi",
      righe: [{ descrizione: "Bulloni zincati", qta: 4 }],
    });

    // Typing on continues in the restored field.
    await page.keyboard.type("!");
    expect(await descrizione.inputValue()).toBe("Bulloni zincati!");

    await mkdir(SCREENSHOTS, { recursive: true });
    await page.screenshot({ path: join(SCREENSHOTS, "window-manager.png") });
    expect(failures).toEqual([]);
  });

  it("leaves no listener, observer, timer or frame behind after 100 mounts and disposals of the page", async () => {
    // A few rounds first, so that once-per-document set-up is in the baseline.
    await page.evaluate(() => window.__windowManager.cycle(5));
    const before = await page.evaluate(() => window.__windowManager.leaks());
    await page.evaluate(() => window.__windowManager.cycle(100));
    const after = await page.evaluate(() => window.__windowManager.leaks());
    expect(after).toEqual(before);
    expect(after).toMatchObject({ timers: 0, intervals: 0, frames: 0 });
    expect(await page.evaluate(() => window.__windowManager.remaining())).toEqual({ nodes: 0, pages: 0 });
    expect(failures).toEqual([]);
  });
});
