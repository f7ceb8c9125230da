import { afterAll, beforeAll, describe, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openSection, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

describe.skipIf(!peerIsBuilt())("the machine screens", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let plants: Locator;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
    plants = await openSection(page, "Connessione macchinari");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("smoke", async () => {
    await plants.getByRole("cell", { name: "Linea 1", exact: true }).waitFor();
    await shoot(page, "macchinari-impianti");
    await plants
      .getByRole("row")
      .filter({ hasText: "Linea 1" })
      .getByRole("button", { name: "Apri impianto" })
      .click();
    const machines = shownPage(page, "Macchine impianto");
    await machines.getByRole("cell", { name: "Riempitrice 1" }).waitFor();
    await page.waitForTimeout(500);
    await shoot(page, "macchinari-macchine");
    await machines
      .getByRole("row")
      .filter({ hasText: "Riempitrice 1" })
      .getByRole("button", { name: "Apri macchina" })
      .click();
    const details = shownPage(page, "Dettaglio macchina");
    await details.getByRole("cell", { name: "Temperatura forno", exact: true }).waitFor();
    await page.waitForTimeout(500);
    await shoot(page, "macchinari-variabili");
  });
});
