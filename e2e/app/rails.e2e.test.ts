import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { loginAs, openAccountItem, openSection, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

// A short tour of the shared support: a suite of a screen starts the same way.
describe.skipIf(!peerIsBuilt())("a screen suite on the shared support", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  const connections = async (): Promise<number> => Number((await peer.control("state"))["connections"]);

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("logs in as admin, opens a section and reads what the page called", async () => {
    await loginAs(page, "admin");
    const section = await openSection(page, "Statistiche", "Inventario");
    expect(await section.getAttribute("aria-label")).toBe("Inventario");
    const screen = await shoot(page, "rails-inventario");
    expect(screen).toMatch(/build\/test-results\/screens\/rails-inventario\.png$/);
    const [session] = await calls(peer, "general::get_session_info");
    expect(session).toMatchObject({ user: "admin", arguments: [] });
    expect(JSON.stringify(await calls(peer))).not.toContain("vantrel-admin");
    expect(await exports(peer)).toEqual([]);
  });

  it("opens an account item", async () => {
    await openAccountItem(page, "Impostazioni utente");
    await shownPage(page, "Impostazioni utente").waitFor();
    await shoot(page, "rails-impostazioni-utente");
  });

  it("comes back by itself once a held-down peer takes sessions again", async () => {
    const sessions = () => calls(peer, "general::get_session_info");
    const before = (await sessions()).length;
    const heldAt = Number((await peer.control("state"))["nowMs"]);
    await peer.control("hold", { ms: 3_000 });
    await peer.control("drop", { username: "admin" });
    await expect.poll(connections, { timeout: 5_000, interval: 20 }).toBe(0);
    await expect
      .poll(async () => (await sessions()).length, { timeout: 20_000, interval: 100 })
      .toBe(before + 1);
    // The client kept trying: its new session began only once the hold had lapsed.
    expect((await sessions()).at(-1)?.time).toBeGreaterThanOrEqual(heldAt + 3_000);
    expect(await connections()).toBe(1);
    expect(await shownPage(page).getAttribute("aria-label")).toBe("Impostazioni utente");
    await shoot(page, "rails-after-hold");
  });
});
