import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture, supportFile } from "../support/build-fixture";
import type { Leaks } from "../support/leaks";
import { serveStatic, type StaticSite } from "../support/static-server";

const FIXTURE = fileURLToPath(new URL("../fixtures/overlay", import.meta.url));
const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));

interface Fixture {
  diagnostics(): { name: string; allocated: number; active: number }[];
  settle(): Promise<void>;
  cycle(count: number): Promise<void>;
  setReason(reason: string): void;
  setMounted(mounted: boolean): void;
}

declare global {
  interface Window {
    __fixture: Fixture;
    __leaks(): Leaks;
  }
}

describe("overlays in a browser", () => {
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;

  beforeAll(async () => {
    // The counting harness is a classic script that must run before the application's module.
    out = await buildFixture(FIXTURE, { publicFiles: [supportFile("leak-harness.js")] });
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    const failures: string[] = [];
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load" });
    await page.waitForFunction(() => typeof window.__fixture === "object");
    await page.evaluate(() => window.__fixture.settle());
    expect(failures).toEqual([]);
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    if (out) await rm(out, { recursive: true, force: true });
  });

  it("flips a floating element that has no room below its anchor at the viewport's edge", async () => {
    const probe = page.getByTestId("probe");
    await expect.poll(() => probe.isVisible()).toBe(true);
    await page.evaluate(() => window.__fixture.settle());
    const anchor = await page.locator("#edge").boundingBox();
    const floating = await probe.boundingBox();
    if (!anchor || !floating) throw new Error("the anchor and the floating element must be laid out");
    expect(floating.y + floating.height).toBeLessThanOrEqual(anchor.y);
    expect(floating.x + floating.width).toBeLessThanOrEqual(1280 - 8 + 0.5);
    // Stacking order: page action button, overlay host, floating elements.
    const stacking = await page.evaluate(() =>
      ["button[title='Salva']", "[data-plinthkit-overlay-host]", "[data-plinthkit-floating-layer]"].map(
        (selector) => {
          const element = document.querySelector(selector);
          return element ? getComputedStyle(element).zIndex : "";
        },
      ),
    );
    expect(stacking).toEqual(["10000", "21000", "99999"]);
    await mkdir(SCREENSHOTS, { recursive: true });
    await page.screenshot({ path: join(SCREENSHOTS, "overlay-flip-at-bottom-edge.png") });
    expect(await page.evaluate(() => window.__fixture.diagnostics())).toEqual([
      { name: "probe", allocated: 1, active: 1 },
    ]);
  });

  it("leaves no listener, observer, timer or frame behind after 100 mounts and disposals", async () => {
    // A few rounds first, so that once-per-document set-up and each pool's first slot are in the baseline.
    await page.evaluate(() => window.__fixture.cycle(5));
    const before = await page.evaluate(() => window.__leaks());
    await page.evaluate(() => window.__fixture.cycle(100));
    const after = await page.evaluate(() => window.__leaks());
    expect(after).toEqual(before);
    expect(after.timers).toBe(0);
    expect(after.frames).toBe(0);
    const diagnostics = await page.evaluate(() => window.__fixture.diagnostics());
    expect(diagnostics.every((pool) => pool.active === 0)).toBe(true);
    expect(diagnostics.map((pool) => pool.name).sort()).toEqual(["probe", "tooltip"]);
  });
});
