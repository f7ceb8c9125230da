import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { api } from "../../src/tavix-api";
import { DEMO_PASSWORDS, openSection } from "../support/app-actions";
import { chooseArticle, combobox, loadedTable, shownWindow, startScreenSuite } from "../support/screen-suite";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { argumentsOf, choose, settledShot, toasts } from "./support";

const TITLE = "Configurazione macchinari per distinta base";

// PFC00001 has two bills: "Distinta principale" (886) on Linea 1 and "Confezione espositore" (887) on none.
describe.skipIf(!peerIsBuilt())("the machine configuration of an article's bills", () => {
  let peer: RunningPeer;
  let page: Page;
  let close: () => Promise<void>;

  beforeAll(async () => {
    const suite = await startScreenSuite("admin", ["Articoli"]);
    ({ peer, page, close } = suite);
  });
  afterAll(async () => {
    await close?.();
  });

  const open = async (): Promise<Locator> => {
    const articles = await openSection(page, "Articoli");
    await page.mouse.move(900, 700);
    await chooseArticle(page, combobox(articles, "Articolo"), "PFC00001");
    const table = await loadedTable(articles);
    await expect.poll(() => table.locator("tbody tr[aria-rowindex]").count()).toBe(1);
    await table.getByRole("button", { name: "Configura macchinari per distinta base" }).click();
    // Opened again, the window's label tells it apart from the closed one: the shown one is meant.
    const window = shownWindow(page, TITLE);
    await window.getByText("Linea 1", { exact: true }).waitFor();
    return window;
  };
  const tappatrice = (window: Locator): Locator =>
    window.getByRole("group", { name: "Configurazione Tappatrice 1" });
  /** The bill names the select offers, with their pending marks. */
  const billOptions = async (window: Locator): Promise<string[]> => {
    const select = window.getByRole("combobox", { name: "Distinta base" });
    await select.click();
    const list = page.locator(`[id="${await select.getAttribute("aria-controls")}"]`).last();
    await list.getByRole("option").first().waitFor();
    const names = (await list.getByRole("option").allInnerTexts()).map((name) => name.trim());
    await page.keyboard.press("Escape");
    return names;
  };

  it("keeps an edit per bill, saves only the selected one, and shows what was saved", async () => {
    const window = await open();
    await choose(tappatrice(window), "Configurazione", "Tappo 38 mm");
    await choose(window, "Distinta base", "Confezione espositore");
    await window.getByRole("button", { name: "Aggiungi impianto" }).click();
    const dialog = page.getByRole("dialog", { name: "Aggiungi impianto" });
    await choose(dialog, "Impianto", "Linea 2");
    await dialog.getByRole("button", { name: "Salva" }).click();
    await window.getByText("Linea 2", { exact: true }).waitFor();
    expect(await billOptions(window)).toEqual(["Distinta principale *", "Confezione espositore *"]);
    await settledShot(page, "configurazione-distinta");
    // A row's select shows its text on the line of the machine's name.
    const middles = await window
      .getByRole("group", { name: /^Configurazione / })
      .first()
      .locator("xpath=ancestor::tr[1]")
      .evaluate((row) => {
        const middle = (node: Node | undefined): number => {
          const range = document.createRange();
          if (node) range.selectNodeContents(node);
          const box = range.getBoundingClientRect();
          return (box.top + box.bottom) / 2;
        };
        const select = row.querySelector("[role='combobox']");
        const text = [...(select?.querySelectorAll("span") ?? [])].find(
          (span) => !span.classList.contains("material-symbols-outlined"),
        );
        return [middle(row.querySelector("td") ?? undefined), middle(text)];
      });
    expect(Math.abs((middles[0] ?? 0) - (middles[1] ?? Number.NaN))).toBeLessThanOrEqual(1);
    const save = page.getByRole("button", { name: "Salva", exact: true }).last();
    // A refused save tells the peer's reason once and keeps both edits with their marks.
    const message = "Impianto 2 non trovato";
    await peer.control("fail", { path: "machine_configuration::save_bom_configuration", code: 15, message });
    await save.click();
    await expect.poll(() => toasts(page, message).count(), { timeout: 15_000 }).toBe(1);
    await expect.poll(() => save.isDisabled()).toBe(false);
    expect(await billOptions(window)).toEqual(["Distinta principale *", "Confezione espositore *"]);
    expect(await window.getByText("Linea 2", { exact: true }).count()).toBe(1);
    expect(await toasts(page, message).count()).toBe(1);
    await save.click();
    await expect
      .poll(async () => (await argumentsOf(peer, "save_bom_configuration")).at(-1))
      .toEqual([6396, 887, [{ plant_id: 2, preset_ids: [] }]]);
    // The saved bill loses its mark; the other keeps its edit.
    await expect.poll(() => billOptions(window)).toEqual(["Distinta principale *", "Confezione espositore"]);
    // The refused call and the saved one.
    expect(await argumentsOf(peer, "save_bom_configuration")).toHaveLength(2);

    // Opened again, the window shows what the server holds: the saved bill, and the other as it was.
    await page.getByRole("button", { name: `Chiudi ${TITLE}` }).click();
    await window.waitFor({ state: "hidden" });
    const reopened = await open();
    expect(await billOptions(reopened)).toEqual(["Distinta principale", "Confezione espositore"]);
    expect(await combobox(tappatrice(reopened), "Configurazione").textContent()).toContain("Tappo 28 mm");
    await choose(reopened, "Distinta base", "Confezione espositore");
    await reopened.getByText("Linea 2", { exact: true }).waitFor();
    expect(await reopened.getByText("Linea 1", { exact: true }).count()).toBe(0);
  });

  it("removes the plant its confirmation was opened for, though another session changed the bill meanwhile", async () => {
    const window = await open();
    await choose(window, "Distinta base", "Confezione espositore");
    await window.getByText("Linea 2", { exact: true }).waitFor();
    await window.getByRole("button", { name: "Rimuovi impianto" }).click();
    const confirm = page.getByRole("button", { name: "Elimina", exact: true });
    await confirm.waitFor();
    // Another session puts Linea 3 before Linea 2: the first section now shows Linea 3.
    const other = await openPeerSession(peer.url, "admin", DEMO_PASSWORDS.admin);
    try {
      await api.machine_configuration.save_bom_configuration(6396, 887, [
        { plant_id: 3, preset_ids: [] },
        { plant_id: 2, preset_ids: [] },
      ]);
    } finally {
      other.socket.close();
    }
    const headings = window.getByRole("heading", { level: 2 });
    await expect.poll(() => headings.allInnerTexts()).toEqual(["Linea 3", "Linea 2"]);
    await confirm.click();
    await expect.poll(() => headings.allInnerTexts()).toEqual(["Linea 3"]);
    await settledShot(page, "configurazione-distinta-rimozione");
    await page.getByRole("button", { name: "Salva", exact: true }).last().click();
    await expect
      .poll(async () => (await argumentsOf(peer, "save_bom_configuration")).at(-1))
      .toEqual([6396, 887, [{ plant_id: 3, preset_ids: [] }]]);
  });
});
