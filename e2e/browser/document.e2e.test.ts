import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fileURLToPath } from "node:url";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { serveStatic, type StaticSite } from "../support/static-server";

const BUILD = fileURLToPath(new URL("../../dist/browser", import.meta.url));

describe("the interface's document in a browser", () => {
  let site: StaticSite;
  let browser: BrowserSession;

  beforeAll(async () => {
    site = await serveStatic(BUILD);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
  });

  it("loads with its title, language, theme class, root element and icon", async () => {
    const page = await browser.newPage();
    const failures: string[] = [];
    page.on("pageerror", (error) => failures.push(error.message));
    page.on("requestfailed", (request) => failures.push(`${request.url()} failed`));
    await page.goto(site.url, { waitUntil: "load" });

    expect(await page.title()).toBe("Vantrel");
    expect(await page.getAttribute("html", "lang")).toBe("it");
    expect(await page.getAttribute("body", "class")).toContain("__theme-light__");
    expect(await page.locator("#root").count()).toBe(1);
    const icon = await page.getAttribute('link[rel="icon"]', "href");
    expect(icon).toMatch(/^\/assets\/logo-[\w-]{8}\.png$/);
    const iconResponse = await page.request.get(new URL(icon ?? "", site.url).href);
    expect(iconResponse.headers()["content-type"]).toBe("image/png");
    expect(failures).toEqual([]);
    await page.close();
  });

  it("asks for scripting in Italian when scripts are off", async () => {
    const context = await browser.browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(site.url);
    expect(await page.locator("noscript").textContent()).toMatch(/abilitare JavaScript/);
    await context.close();
  });
});
