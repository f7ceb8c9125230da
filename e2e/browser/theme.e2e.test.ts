import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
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

/** Where this suite keeps its screenshots of the components in each theme. */
const SCREENS = fileURLToPath(new URL("../../build/test-results/screens", import.meta.url));

/** A component part, the CSS property it is drawn with, and the theme property that must give it. */
const THEMED_PARTS: [string, (page: Page) => Locator, string, string][] = [
  [
    "text field",
    (page) => page.getByRole("textbox", { name: "Ragione sociale" }),
    "background-color",
    "--palette-background-c1",
  ],
  ["field error", (page) => page.getByText("Partita IVA non valida"), "color", "--palette-danger-text"],
  [
    "read-only field",
    (page) => page.getByRole("textbox", { name: "Codice" }),
    "background-color",
    "--palette-background-c3",
  ],
  [
    "checked checkbox",
    (page) => page.getByRole("checkbox", { name: "Attivo" }),
    "background-color",
    "--palette-primary-c6",
  ],
  [
    "empty checkbox",
    (page) => page.getByRole("checkbox", { name: "Bloccato" }),
    "background-color",
    "--palette-background-c1",
  ],
  [
    "calendar",
    (page) => page.locator("#gallery [role='grid']").locator("xpath=../.."),
    "background-color",
    "--palette-background-elevated",
  ],
  [
    "table cell",
    (page) => page.locator("#table td").first(),
    "border-bottom-color",
    "--palette-border-light",
  ],
];

/** The computed value of a CSS property drawn with `var(name)`, as the browser resolves it. */
function themedValue(page: Page, cssProperty: string, name: string): Promise<string> {
  return page.evaluate(
    ([property, custom]) => {
      const probe = document.createElement("div");
      probe.style.setProperty(property, `var(${custom})`);
      if (property.startsWith("border")) probe.style.borderStyle = "solid";
      document.body.appendChild(probe);
      const value = getComputedStyle(probe).getPropertyValue(property);
      probe.remove();
      return value;
    },
    [cssProperty, name] as const,
  );
}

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
    await mkdir(SCREENS, { recursive: true });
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

  describe.each(THEMES.map(([themeClass]) => themeClass))("components in %s", (themeClass) => {
    const theme = themeClass.replace(/_/g, "");
    beforeAll(async () => {
      await page.evaluate((name) => (document.body.className = name), themeClass);
    });

    it.each(THEMED_PARTS)("draw the %s from the theme", async (_, part, cssProperty, name) => {
      const drawn = await part(page).evaluate(
        (element, property) => getComputedStyle(element).getPropertyValue(property),
        cssProperty,
      );
      expect(drawn).toBe(await themedValue(page, cssProperty, name));
    });

    it("draw open select lists and an open calendar on the elevated surface", async () => {
      await page.screenshot({ path: join(SCREENS, `${theme}-inputs-and-table.png`), fullPage: true });
      const elevated = await themedValue(page, "background-color", "--palette-background-elevated");
      const background = (locator: Locator): Promise<string> =>
        locator.evaluate((element) => getComputedStyle(element).backgroundColor);

      await page.getByRole("combobox", { name: "Tipo documento" }).click();
      const list = page.getByRole("listbox");
      await list.waitFor({ state: "visible" });
      await expect
        .poll(() => list.evaluate((e) => getComputedStyle(e.parentElement?.parentElement as Element).opacity))
        .toBe("1");
      expect(await background(list.locator("xpath=../.."))).toBe(elevated);
      await page.screenshot({ path: join(SCREENS, `${theme}-select-open.png`) });
      await page.keyboard.press("Escape");
      await list.waitFor({ state: "hidden" });

      await page.getByRole("combobox", { name: "Articolo" }).click();
      await list.waitFor({ state: "visible" });
      await page.getByRole("button", { name: "Successivi" }).click();
      await expect.poll(() => list.getByRole("option").first().textContent()).toContain("ART-009");
      expect(await background(list.locator("xpath=../.."))).toBe(elevated);
      await page.screenshot({ path: join(SCREENS, `${theme}-search-select-second-page.png`) });
      await page.keyboard.press("Escape");
      await list.waitFor({ state: "hidden" });

      await page.getByRole("combobox", { name: "Data consegna" }).click();
      const calendar = page.locator(
        "[data-plinthkit-floating-layer]:not([inert]) [role='dialog'][aria-label='Scegli una data']",
      );
      await calendar.waitFor({ state: "visible" });
      await expect
        .poll(() => calendar.evaluate((e) => getComputedStyle(e.parentElement ?? e).opacity))
        .toBe("1");
      expect(await background(calendar)).toBe(elevated);
      await page.screenshot({ path: join(SCREENS, `${theme}-date-picker-open.png`) });
      await page.keyboard.press("Escape");
      await calendar.waitFor({ state: "hidden" });
    });
  });
});
