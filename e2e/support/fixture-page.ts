import { mkdir, rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { launchBrowser } from "./browser";
import { buildFixture, type FixtureOptions } from "./build-fixture";
import { serveStatic } from "./static-server";

/** Where the browser suites save their screenshots. */
export const SCREENSHOTS = fileURLToPath(new URL("../../build/test-results/screenshots", import.meta.url));

/** A built fixture served on loopback and open in Chromium; `failures` collects the page's errors. */
export interface FixturePage {
  readonly page: Page;
  readonly failures: readonly string[];
  close(): Promise<void>;
}

/** Builds, serves and opens a fixture, then waits until it has set `window.__ready`. */
export async function openFixturePage(root: string, options: FixtureOptions = {}): Promise<FixturePage> {
  const out = await buildFixture(root, options);
  const site = await serveStatic(out);
  const browser = await launchBrowser();
  const failures: string[] = [];
  const close = async (): Promise<void> => {
    await browser.close();
    await site.close();
    await rm(out, { recursive: true, force: true });
  };
  try {
    const page = await browser.newPage();
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load" });
    await page.waitForFunction(() => (window as { __ready?: boolean }).__ready === true);
    await mkdir(SCREENSHOTS, { recursive: true });
    return Object.freeze({ page, failures, close });
  } catch (error) {
    await close();
    throw error;
  }
}
