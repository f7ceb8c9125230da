import { inject } from "vitest";
import WebSocket from "ws";
import type { Page, WebSocketRoute } from "playwright-core";
import { APP_SERVER_URL } from "./app-build";
import { launchBrowser, type BrowserSession } from "./browser";
import { fileServiceOrigin, serveStatic, type StaticSite } from "./static-server";

/** The application open in Chromium, talking to one suite's peer. */
export interface AppPage {
  readonly page: Page;
  readonly browser: BrowserSession;
  readonly site: StaticSite;
  /** Errors the page threw and did not catch. */
  readonly failures: readonly string[];
  close(): Promise<void>;
}

/** This run's build of the application; the end-to-end configuration's global setup makes it. */
export function applicationBuild(): string {
  const folder = inject("appBuild");
  if (!folder) throw new Error("no application build: run the suite with vitest.e2e.config.ts");
  return folder;
}

/**
 * Carries one page socket to the peer, frame for frame, and either side's close to the other with its
 * code (1006 for a dropped connection, as a browser reports it). The page's socket opens only once the
 * peer's has: a peer that refuses the connection closes it unopened, as a real server would.
 */
async function bridge(route: WebSocketRoute, url: string): Promise<void> {
  const peer = new WebSocket(url);
  peer.binaryType = "nodebuffer";
  route.onMessage((message) => peer.send(message));
  route.onClose((code, reason) => peer.close(code === undefined || code === 1005 ? undefined : code, reason));
  peer.on("message", (data: Buffer, binary: boolean) => route.send(binary ? data : data.toString()));
  peer.on("error", () => {
    // A refused or broken connection is followed by its close, which tells the page.
  });
  await new Promise<void>((resolve) => {
    peer.once("open", () => resolve());
    peer.on("close", (code, reason) => {
      route.close({ code, reason: reason.toString() }).catch(() => {
        // The page has gone meanwhile.
      });
      resolve();
    });
  });
}

/**
 * Serves this run's application build on loopback and opens it in a new Chromium, where the page's
 * server socket reaches `peer` instead of the build's own address; any other socket is refused, so a
 * page never meets a peer that another suite started. Waits for the login page.
 */
export async function openApp(peer: { readonly url: string }): Promise<AppPage> {
  const site = await serveStatic(applicationBuild(), fileServiceOrigin(peer.url));
  const browser = await launchBrowser();
  const failures: string[] = [];
  const close = async (): Promise<void> => {
    await browser.close();
    await site.close();
  };
  try {
    await browser.context.routeWebSocket(/.*/, async (socket) =>
      socket.url() === APP_SERVER_URL
        ? bridge(socket, peer.url)
        : socket.close({ code: 1008, reason: `no route to ${socket.url()}` }),
    );
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(site.url, { waitUntil: "load", timeout: 60_000 });
    await page.getByRole("region", { name: "Accesso" }).waitFor();
    return Object.freeze({ page, browser, site, failures, close });
  } catch (error) {
    await close();
    throw error;
  }
}
