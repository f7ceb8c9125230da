import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, openAccountItem, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls, exports } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  expectLastCall,
  lastArguments,
  loadedTable,
  NONE,
  sha256,
  some,
} from "../support/screen-suite";

const SIMPLE = "settings_anagrafiche::get_simple_registry_table";
const LOCATIONS = { variant: "Locations" };

// The registries of the account menu as a new user works with them, against the peer's registry store.
describe.skipIf(!peerIsBuilt())("the registries", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "admin");
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const open = async (title: string): Promise<Locator> => {
    // Off the sidebar, whose hover menu would cover the account menu.
    await page.mouse.move(900, 600);
    await page.keyboard.press("Escape");
    await openAccountItem(page, "Anagrafiche", title);
    const shown = shownPage(page, title);
    await shown.waitFor();
    await page.mouse.move(900, 600);
    return shown;
  };
  const dialog = (title: string): Locator => page.getByRole("dialog", { name: title });
  const rowOf = (scope: Locator, text: string): Locator =>
    scope.locator("tbody tr").filter({ hasText: text }).first();
  const search = async (scope: Locator, label: string, text: string): Promise<void> => {
    await scope.getByLabel(label, { exact: true }).fill(text);
    await page.keyboard.press("Enter");
  };

  it("creates, finds, renames and deletes a location; its export is the file the peer recorded", async () => {
    const screen = await open("Ubicazioni");
    const table = await loadedTable(screen);
    await expect.poll(() => table.locator("tbody tr").count()).toBe(3);
    await shoot(page, "anagrafiche-ubicazioni");

    await screen.getByRole("button", { name: "Nuova ubicazione" }).click();
    const editor = dialog("Nuova ubicazione");
    await editor.waitFor();
    expect(await editor.getByRole("button", { name: "Salva" }).isDisabled()).toBe(true);
    // The text goes as typed, its spaces too; Enter saves.
    await editor.getByLabel("Ubicazione").fill("  Magazzino esterno ");
    await page.keyboard.press("Enter");
    await editor.waitFor({ state: "hidden" });
    expect((await calls(peer, "settings_anagrafiche::save_simple_registry")).at(-1)?.arguments).toEqual([
      LOCATIONS,
      NONE,
      "  Magazzino esterno ",
    ]);
    await rowOf(screen, "Magazzino esterno").waitFor();

    // The search is an argument of the stream, which opens again.
    await search(screen, "Cerca ubicazione", "esterno");
    await expectLastCall(peer, SIMPLE, [{ order_by: 0 }, LOCATIONS, "esterno"]);
    await expect.poll(() => screen.locator("tbody tr").count()).toBe(1);

    await rowOf(screen, "Magazzino esterno").getByRole("button", { name: "Modifica" }).click();
    const edit = dialog("Modifica ubicazione");
    await edit.waitFor();
    expect(await edit.getByLabel("Ubicazione").inputValue()).toBe("  Magazzino esterno ");
    await edit.getByLabel("Ubicazione").fill("Magazzino Nord");
    await edit.getByRole("button", { name: "Salva" }).click();
    await edit.waitFor({ state: "hidden" });
    const saved = (await calls(peer, "settings_anagrafiche::save_simple_registry")).at(-1)?.arguments;
    expect(saved?.[1]).toEqual(some(4));

    await search(screen, "Cerca ubicazione", "");
    await rowOf(screen, "Magazzino Nord").waitFor();
    await page.evaluate(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const download = page.waitForEvent("download");
    await screen.getByRole("button", { name: "Esporta" }).first().click();
    await page.getByRole("menuitem", { name: "Esporta in Excel" }).click();
    const file = await readFile((await (await download).path()) as string);
    expect((await download).suggestedFilename()).toBe("ubicazioni.xlsx");
    const record = (await exports(peer)).at(-1);
    expect(record?.path).toBe("settings_anagrafiche::get_simple_registry_table_export");
    expect([file.length, sha256(file)]).toEqual([record?.bytes, record?.sha256]);

    await rowOf(screen, "Magazzino Nord").getByRole("button", { name: "Elimina ubicazione" }).click();
    await page.getByText("Eliminare “Magazzino Nord”?").waitFor();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await rowOf(screen, "Magazzino Nord").waitFor({ state: "detached" });
    expect((await lastArguments(peer, "settings_anagrafiche::delete_simple_registry"))?.[1]).toBe(4);
  });

  it("refuses to delete a location that holds stock, with the peer's text, and keeps the row", async () => {
    const screen = shownPage(page, "Ubicazioni");
    await rowOf(screen, "Magazzino centrale").getByRole("button", { name: "Elimina ubicazione" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await alertWith(page, "L'ubicazione contiene ancora della merce").waitFor();
    await rowOf(screen, "Magazzino centrale").waitFor();
  });

  it("offers a tree's nodes as parents of a new node and renames an existing one only", async () => {
    const screen = await open("Gruppi clienti");
    await loadedTable(screen);
    await shoot(page, "anagrafiche-gruppi-clienti");
    await screen.getByRole("button", { name: "Nuovo gruppo" }).click();
    const editor = dialog("Nuovo gruppo");
    await editor.waitFor();
    await editor.getByRole("combobox", { name: "Livello superiore" }).click();
    const options = await page.getByRole("option").allInnerTexts();
    expect(options[0]).toBe("Radice");
    expect(options.length).toBeGreaterThan(2);
    await page.getByRole("option").nth(1).click();
    await editor.getByLabel("Nome").fill("Nuovo ramo E2E");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    const inserted = (await calls(peer, "settings_anagrafiche::insert_tree_registry")).at(-1)?.arguments;
    expect(inserted?.[2]).toBe("Nuovo ramo E2E");
    expect(inserted?.[1]).not.toBe(0);

    await search(screen, "Cerca", "Nuovo ramo");
    await rowOf(screen, "Nuovo ramo E2E").getByRole("button", { name: "Modifica" }).click();
    const edit = dialog("Modifica gruppo");
    await edit.waitFor();
    expect(await edit.getByRole("combobox", { name: "Livello superiore" }).count()).toBe(0);
    await edit.getByLabel("Nome").fill("Ramo rinominato");
    await page.keyboard.press("Enter");
    await edit.waitFor({ state: "hidden" });
    expect((await lastArguments(peer, "settings_anagrafiche::update_tree_registry"))?.[2]).toBe(
      "Ramo rinominato",
    );
  });

  it("keeps a municipality the server locks, and saves an agent with its municipality", async () => {
    const municipalities = await open("Comuni");
    await loadedTable(municipalities);
    await shoot(page, "anagrafiche-comuni");
    const locked = municipalities.locator("tbody tr").first();
    expect(await locked.getByRole("button", { name: "Modifica" }).isDisabled()).toBe(true);
    expect(await locked.getByRole("button", { name: "Elimina comune" }).isDisabled()).toBe(true);

    const agents = await open("Agenti");
    await loadedTable(agents);
    await shoot(page, "anagrafiche-agenti");
    await agents.getByRole("button", { name: "Nuovo agente" }).click();
    const editor = dialog("Nuovo agente");
    await editor.waitFor();
    await editor.getByLabel("Ragione sociale").fill("Agente E2E");
    await editor.getByLabel("Codice", { exact: true }).fill("77");
    const municipality = editor.getByRole("combobox", { name: "Comune" });
    await municipality.click();
    await page.keyboard.type("forl");
    await page.getByRole("option").filter({ hasText: "Forlì" }).first().click();
    await shoot(page, "anagrafiche-agente-editor");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    const [agent] = ((await lastArguments(peer, "settings_anagrafiche::save_agent")) ?? []) as [
      { sede: unknown; codice: number; id: unknown },
    ];
    expect(agent.id).toEqual(NONE);
    expect(agent.codice).toBe(77);
    expect((agent.sede as { variant: string }).variant).toBe("Some");
    await rowOf(agents, "Agente E2E").waitFor();
  });

  it("lists the payment methods and the article registries", async () => {
    for (const [title, shot] of [
      ["Metodi di pagamento", "anagrafiche-metodi-di-pagamento"],
      ["Categorie articoli", "anagrafiche-categorie-articoli"],
      ["Linee articoli", "anagrafiche-linee-articoli"],
      ["Classificazione clienti", "anagrafiche-classificazione-clienti"],
      ["Classificazione articoli", "anagrafiche-classificazione-articoli"],
    ] as const) {
      const screen = await open(title);
      const table = await loadedTable(screen);
      await expect.poll(() => table.locator("tbody tr").count()).toBeGreaterThan(0);
      await shoot(page, shot);
    }
  });
});
