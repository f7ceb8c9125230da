import { rm } from "node:fs/promises";
import type { Locator, Page } from "playwright-core";
import { launchBrowser, type BrowserSession } from "./browser";
import { buildFixture } from "./build-fixture";
import { serveStatic, type StaticSite } from "./static-server";
import { startPeer, type RunningPeer } from "../peer/peerHarness";

/** A fixture page of the application's host, built and opened in Chromium against a peer of its own. */
export interface PeerFixtureSuite {
  readonly peer: RunningPeer;
  readonly page: Page;
  /** The uncaught errors of the page, in order. */
  readonly pageErrors: string[];
  /** Logs in on the login page and waits for it to go. */
  login(username: string, password: string): Promise<void>;
  /** Focuses a target and presses Enter: the frame's sidebar lies over the pages' left edge. */
  press(target: Locator): Promise<void>;
  close(): Promise<void>;
}

/** Starts a peer, builds the fixture folder (a page mounted with `mountPeerFixture`) and opens it. */
export async function openPeerFixtureSuite(folder: string): Promise<PeerFixtureSuite> {
  let peer: RunningPeer | undefined;
  let out: string | undefined;
  let site: StaticSite | undefined;
  let browser: BrowserSession | undefined;
  const close = async (): Promise<void> => {
    await browser?.close();
    await site?.close();
    await peer?.stop();
    if (out) await rm(out, { recursive: true, force: true });
  };
  try {
    peer = await startPeer();
    out = await buildFixture(folder);
    site = await serveStatic(out);
    browser = await launchBrowser();
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    const pageErrors: string[] = [];
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(`${site.url}?peer=${encodeURIComponent(peer.url)}`, {
      waitUntil: "load",
      timeout: 60_000,
    });
    return {
      peer,
      page,
      pageErrors,
      close,
      async login(username, password) {
        const region = page.getByRole("region", { name: "Accesso" });
        await region.waitFor();
        await region.getByLabel("Username").fill(username);
        await region.getByLabel("Password").fill(password);
        await region.getByRole("button", { name: "Accedi" }).click();
        await region.waitFor({ state: "hidden" });
      },
      async press(target) {
        await target.focus();
        await page.keyboard.press("Enter");
      },
    };
  } catch (failure) {
    await close();
    throw failure;
  }
}
