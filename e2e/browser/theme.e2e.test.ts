import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { serveStatic, type StaticSite } from "../support/static-server";

const source = (path: string): string =>
  readFileSync(fileURLToPath(new URL(`../../libraries/plinthkit/styles/${path}`, import.meta.url)), "utf8");

/** Custom properties declared by the first top-level rule for the selector, whitespace folded. */
function declaredProperties(css: string, selector: string): Map<string, string> {
  const body =
    css
      .replace(/\/\*[\s\S]*?\*\//g, "")
      .split(`${selector} {`)[1]
      ?.split("\n}")[0] ?? "";
  const found = new Map<string, string>();
  for (const part of body.split(";")) {
    const colon = part.indexOf(":");
    const name = part.slice(0, colon).trim();
    if (colon > 0 && name.startsWith("--"))
      found.set(
        name,
        part
          .slice(colon + 1)
          .trim()
          .replace(/\s+/g, " "),
      );
  }
  return found;
}

const THEMES = [
  ["__theme-light__", declaredProperties(source("theme-light.css"), ".__theme-light__")],
  ["__theme-dark__", declaredProperties(source("theme-dark.css"), ".__theme-dark__")],
] as const;

async function computedProperties(page: Page, names: string[]): Promise<Record<string, string>> {
  return page.evaluate((list) => {
    const style = getComputedStyle(document.body);
    return Object.fromEntries(
      list.map((name) => [name, style.getPropertyValue(name).trim().replace(/\s+/g, " ")]),
    );
  }, names);
}

describe("theme and global style in Chromium", () => {
  let outDir: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const requests: string[] = [];

  beforeAll(async () => {
    outDir = await buildFixture(fileURLToPath(new URL("../fixtures/theme/", import.meta.url)));
    site = await serveStatic(outDir);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(site.url);
    await page.evaluate(() => window.fixtureReady);
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    if (outDir) await rm(outDir, { recursive: true, force: true });
  });

  it.each(THEMES)("%s delivers every custom property as written", async (themeClass, declared) => {
    expect(declared.size).toBeGreaterThan(150);
    await page.evaluate((name) => (document.body.className = name), themeClass);
    const computed = await computedProperties(page, [...declared.keys()]);
    expect(computed).toEqual(Object.fromEntries(declared));
  });

  it("drops the animation speeds to 0s under reduced motion", async () => {
    const names = ["--animation-speed-fast", "--animation-speed-medium", "--animation-speed-slow"];
    await page.evaluate(() => (document.body.className = "__theme-light__"));
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(Object.values(await computedProperties(page, names))).toEqual(["0s", "0s", "0s"]);
    await page.emulateMedia({ reducedMotion: "no-preference" });
    expect(Object.values(await computedProperties(page, names))).not.toContain("0s");
  });

  it("loads Roboto and the symbols font from the bundle only", async () => {
    const checks = await page.evaluate(async () => {
      const icon = getComputedStyle(document.getElementById("icon") as HTMLElement).fontFamily;
      await document.fonts.load(`400 16px ${icon}`, "inventory_2");
      await document.fonts.load("400 16px Roboto", "Articoli");
      const used = [...document.fonts].filter((face) => face.status !== "unloaded");
      return {
        roboto: document.fonts.check("400 16px Roboto"),
        symbols: document.fonts.check(`400 16px ${icon}`),
        statuses: used.map((face) => `${face.family} ${face.weight} ${face.status}`),
      };
    });
    expect(checks.roboto).toBe(true);
    expect(checks.symbols).toBe(true);
    expect(checks.statuses.length).toBeGreaterThanOrEqual(2);
    for (const status of checks.statuses) expect(status).toMatch(/ loaded$/);
    const fontRequests = requests.filter((url) => /\.(woff2?|ttf|otf)(\?|$)/.test(url));
    expect(fontRequests.length).toBeGreaterThanOrEqual(2);
    for (const url of requests) expect(url.startsWith(site.url)).toBe(true);
  });
});
