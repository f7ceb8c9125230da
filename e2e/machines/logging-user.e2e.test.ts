import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shownPage } from "../support/app-actions";
import { startScreenSuite } from "../support/screen-suite";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { argumentsOf, choose, dialog, row, settledShot, toasts } from "./support";

const SAVE_LOGGING = "machine_configuration::save_logging";

// A user who only manages what the machines log: the variables with their logging, and nothing else.
describe.skipIf(!peerIsBuilt())("the logging manager", () => {
  let peer: RunningPeer;
  let page: Page;
  let plants: Locator;
  let close: () => Promise<void>;

  beforeAll(async () => {
    const suite = await startScreenSuite("registrazioni", ["Connessione macchinari"]);
    ({ peer, page, close } = suite);
    plants = suite.section;
    await row(plants, "Linea 1").waitFor();
  });
  afterAll(async () => {
    await close?.();
  });

  it("sees the variables with their logging and a settings button, without live values", async () => {
    await row(plants, "Linea 1").getByRole("button", { name: "Apri impianto" }).click();
    const machines = shownPage(page, "Macchine impianto");
    await row(machines, "Riempitrice 1").getByRole("button", { name: "Apri macchina" }).click();
    const details = shownPage(page, "Dettaglio macchina");
    await row(details, "Velocità nastro").waitFor();
    const headers = await details.locator("thead th").allInnerTexts();
    expect(headers.map((h) => h.trim()).filter((h) => h !== "")).toEqual(["Variabile", "Registrazione"]);
    await details.getByRole("button", { name: "Registrazione Velocità nastro" }).waitFor();
    // The editors of plants and machines are not this user's.
    expect(await plants.getByRole("button", { name: "Nuovo impianto" }).count()).toBe(0);
    await settledShot(page, "macchinari-registrazione-utente");
  });

  it("keeps the editor open with its input after a failed save, with one notice", async () => {
    const details = shownPage(page, "Dettaglio macchina");
    const message = "Registrazione non salvata: impianto non raggiungibile";
    await peer.control("fail", { path: SAVE_LOGGING, code: 15, message });
    await details.getByRole("button", { name: "Registrazione Velocità nastro" }).click();
    const editor = dialog(page, "Registrazione variabile");
    await editor.waitFor();
    await choose(editor, "Registrazione", "Variazioni con intervallo minimo");
    const interval = editor.getByLabel("Intervallo minimo (s)");
    await interval.fill("45");
    await interval.press("Tab");
    await editor.getByRole("button", { name: "Salva" }).click();
    await expect.poll(() => toasts(page, message).count(), { timeout: 15_000 }).toBe(1);
    await page.waitForTimeout(500);
    expect(await toasts(page, message).count()).toBe(1);
    expect(await editor.isVisible()).toBe(true);
    expect(await interval.inputValue()).toBe("45");

    // The fault was for one call: the same input saves.
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    expect((await argumentsOf(peer, "save_logging")).at(-1)).toEqual([1, "Velocità nastro", 2, 45]);
    await expect
      .poll(() => row(details, "Velocità nastro").textContent())
      .toContain("Variazioni con intervallo minimo (45 s)");
  });
});
