import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { openAccountItem, shoot, shownPage } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { expectExportAsRecorded } from "../registries/support";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  alertWith,
  expectLastCall,
  lastArguments,
  loadedTable,
  NONE,
  sha256,
  some,
  startScreenSuite,
} from "../support/screen-suite";

const SIMPLE = "settings_anagrafiche::get_simple_registry_table";
// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);
const LOCATIONS = { variant: "Locations" };

/** The demo's customers, as the peer seeds them. */
async function demoCustomers(): Promise<{ id: number; business_name: string }[]> {
  const file = new URL("../../server/data/demo/clienti.json", import.meta.url);
  const data = JSON.parse(await readFile(file, "utf8")) as {
    tables: { customers: { id: number; business_name: string }[] };
  };
  return data.tables.customers;
}

// The registries of the account menu as a new user works with them, against the peer's registry store.
describe.skipIf(!peerIsBuilt())("the registries", () => {
  let suite: Awaited<ReturnType<typeof startScreenSuite>>;
  let peer: RunningPeer;
  let page: Page;

  beforeAll(async () => {
    suite = await startScreenSuite("admin", { account: ["Anagrafiche", "Ubicazioni"] });
    ({ peer, page } = suite);
  });
  afterAll(async () => {
    await suite?.close();
  });

  const open = async (title: string): Promise<Locator> => {
    // Off the sidebar, whose hover menu would cover the account menu; a popup a failed case left goes.
    await page.mouse.move(900, 600);
    for (let i = 0; i < 3 && (await page.getByRole("dialog").count()) > 0; i++)
      await page.keyboard.press("Escape");
    await openAccountItem(page, "Anagrafiche", title);
    const shown = shownPage(page, title);
    await shown.waitFor();
    await page.mouse.move(900, 600);
    // The sidebar narrows again once the pointer is off it: shots wait until it has.
    const sidebar = page.locator("nav").first();
    let width = -1;
    await expect
      .poll(async () => {
        const now = await sidebar.evaluate((nav) => (nav as HTMLElement).offsetWidth);
        const still = now === width;
        width = now;
        return still;
      })
      .toBe(true);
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
    await loadedTable(screen);
    for (const name of ["Magazzino centrale", "Reparto produzione", "Spedizioni"])
      await rowOf(screen, name).waitFor();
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
    await rowOf(screen, "Magazzino centrale").waitFor({ state: "detached" });

    await rowOf(screen, "Magazzino esterno").getByRole("button", { name: "Modifica" }).click();
    const edit = dialog("Modifica ubicazione");
    await edit.waitFor();
    expect(await edit.getByLabel("Ubicazione").inputValue()).toBe("  Magazzino esterno ");
    await edit.getByLabel("Ubicazione").fill("Magazzino Nord");
    await edit.getByRole("button", { name: "Salva" }).click();
    await edit.waitFor({ state: "hidden" });
    const saved = (await calls(peer, "settings_anagrafiche::save_simple_registry")).at(-1)?.arguments;
    expect(saved?.[1]).toEqual(some(7));

    await search(screen, "Cerca ubicazione", "");
    await rowOf(screen, "Magazzino Nord").waitFor();
    await expectExportAsRecorded(
      page,
      screen,
      peer,
      "settings_anagrafiche::get_simple_registry_table_export",
      "ubicazioni.xlsx",
    );

    await rowOf(screen, "Magazzino Nord").getByRole("button", { name: "Elimina ubicazione" }).click();
    await page.getByText("Eliminare “Magazzino Nord”?").waitFor();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await rowOf(screen, "Magazzino Nord").waitFor({ state: "detached" });
    expect((await lastArguments(peer, "settings_anagrafiche::delete_simple_registry"))?.[1]).toBe(7);
  });

  it("keeps the row and the popup as they were when the peer refuses a delete or a save", async () => {
    const screen = shownPage(page, "Ubicazioni");
    await rowOf(screen, "Magazzino centrale").getByRole("button", { name: "Elimina ubicazione" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    const refusedDelete = alertWith(page, "L'ubicazione contiene ancora della merce");
    await refusedDelete.waitFor();
    await rowOf(screen, "Magazzino centrale").waitFor();
    await refusedDelete.getByRole("button", { name: "Chiudi" }).click();

    // A name beyond the peer's 255 characters: the popup stays open with what was typed.
    const long = `Magazzino ${"x".repeat(250)}`;
    await rowOf(screen, "Magazzino centrale").getByRole("button", { name: "Modifica" }).click();
    const edit = dialog("Modifica ubicazione");
    await edit.waitFor();
    await edit.getByLabel("Ubicazione").fill(long);
    await edit.getByRole("button", { name: "Salva" }).click();
    const refusedSave = alertWith(page, "Il testo non può superare 255 caratteri");
    await refusedSave.waitFor();
    expect(await edit.getByLabel("Ubicazione").inputValue()).toBe(long);
    await refusedSave.getByRole("button", { name: "Chiudi" }).click();
    await page.keyboard.press("Escape");
    await edit.waitFor({ state: "hidden" });
    await rowOf(screen, "Magazzino centrale").waitFor();
  });

  it("offers a tree's nodes as parents of a new node and renames an existing one only", async () => {
    const screen = await open("Gruppi clienti");
    await loadedTable(screen);
    await shoot(page, "anagrafiche-gruppi-clienti");
    await screen.getByRole("button", { name: "Nuovo gruppo" }).click();
    const editor = dialog("Nuovo gruppo");
    await editor.waitFor();
    // Once the popup has settled: as it opens it takes the focus, which would close the list again.
    await expect
      .poll(() => editor.evaluate((popup) => popup.getAnimations({ subtree: true }).length))
      .toBe(0);
    // Under load the popup can still take the focus after its animations, closing the list: open it again.
    const parent = editor.getByRole("combobox", { name: "Livello superiore" });
    await expect
      .poll(async () => {
        if ((await parent.getAttribute("aria-expanded")) !== "true") await parent.click();
        const options = await page.getByRole("option").allInnerTexts();
        // The root first, then more than one node; an opening list shows empty texts for a moment.
        return options.length > 2 ? options[0] : `${options.length} options`;
      })
      .toBe("Radice");
    await page.getByRole("option").nth(1).click();
    await editor.getByLabel("Nome").fill("Nuovo ramo E2E");
    await page.keyboard.press("Enter");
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
    const locked = rowOf(municipalities, "Milano");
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

  it("uploads a category's image when chosen and shows it from the file service; subcategories keep the percentage rule", async () => {
    const screen = await open("Categorie commerciali articoli");
    await rowOf(screen, "Detergenza casa").waitFor();
    await shoot(page, "anagrafiche-categorie-commerciali-articoli");
    await rowOf(screen, "Cura del viso").getByRole("button", { name: "Modifica" }).click();
    const editor = dialog("Modifica categoria commerciale");
    await editor.waitFor();
    const chooser = editor.locator("input[type=file]");
    const preview = editor.getByRole("img", { name: "Anteprima categoria" });
    // The category's stored image, then the chosen one in its place.
    await expect.poll(() => preview.getAttribute("src")).toMatch(/^\/files\/[0-9a-f]{32}$/);
    const stored = (await preview.getAttribute("src")) ?? "";
    await expect.poll(() => preview.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(48);
    await chooser.setInputFiles({ name: "viso.png", mimeType: "image/png", buffer: PNG });
    await expect.poll(() => preview.getAttribute("src")).not.toBe(stored);
    const shown = (await preview.getAttribute("src")) ?? "";
    expect(shown).toMatch(/^\/files\/[0-9a-f]{32}$/);
    // The page's own origin answers the same bytes, through its cookie.
    const served = await page.evaluate(async (path) => {
      const answer = await fetch(path);
      return { status: answer.status, bytes: [...new Uint8Array(await answer.arrayBuffer())] };
    }, shown);
    expect(served.status).toBe(200);
    expect(sha256(Uint8Array.from(served.bytes))).toBe(sha256(PNG));
    await expect.poll(() => preview.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(1);
    await shoot(page, "categoria-editor");

    // A refused upload, an empty answer and a network error keep the image shown.
    for (const [fault, text] of [
      [{ status: 415 }, "Caricamento immagine non riuscito (415)."],
      [{ empty: true }, "Il server non ha restituito l'identificativo dell'immagine."],
      ["network", "Failed to fetch"],
    ] as const) {
      if (fault === "network") await page.route("**/files", (route) => route.abort("connectionreset"));
      else await peer.control("upload", fault);
      await chooser.setInputFiles({ name: "altro.png", mimeType: "image/png", buffer: PNG });
      const notice = alertWith(page, text);
      await notice.waitFor();
      expect(await preview.getAttribute("src")).toBe(shown);
      // Closed, so that it does not cover the account menu of the cases after this one.
      await notice.getByRole("button", { name: "Chiudi" }).click();
      await notice.waitFor({ state: "detached" });
    }
    await page.unroute("**/files");
    await editor.getByRole("button", { name: "Salva" }).click();
    await editor.waitFor({ state: "hidden" });
    const [category] = ((await lastArguments(peer, "settings_anagrafiche::save_commercial_category")) ??
      []) as [{ image: string; name: string }];
    expect([category.name, category.image]).toEqual(["Cura del viso", shown.slice("/files/".length)]);
    await expect.poll(() => rowOf(screen, "Cura del viso").locator("img").getAttribute("src")).toBe(shown);

    await rowOf(screen, "Cura del viso").getByRole("button", { name: "Sottocategorie" }).click();
    await screen.getByRole("heading", { name: "Sottocategorie di Cura del viso" }).waitFor();
    await screen.getByRole("button", { name: "Nuova sottocategoria" }).click();
    const sub = dialog("Nuova sottocategoria");
    await sub.waitFor();
    await sub.getByLabel("Sottocategoria").fill("Sieri E2E");
    const save = sub.getByRole("button", { name: "Salva" });
    const first = sub.getByLabel("Sconto 1 %");
    for (const [typed, disabled] of [
      ["101", true],
      ["12.5", true],
      ["0", false],
      ["100", false],
    ] as const) {
      await first.fill(typed);
      await page.keyboard.press("Tab");
      await expect.poll(() => save.isDisabled()).toBe(disabled);
    }
    await sub.getByLabel("Provvigione agente %").fill("7");
    await page.keyboard.press("Tab");
    await shoot(page, "sottocategoria-editor");
    await save.click();
    await sub.waitFor({ state: "hidden" });
    const [saved] = ((await lastArguments(peer, "settings_anagrafiche::save_commercial_subcategory")) ??
      []) as [Record<string, unknown>];
    expect(saved).toMatchObject({ name: "Sieri E2E", discount_1: 100, agent_commission: 7, id: NONE });
    await rowOf(screen, "Sieri E2E").getByText("100%, 0%, 0%").waitFor();
    await shoot(page, "sottocategorie");
  });

  it("composes a customer list: select all with a search ticks the shown only, the save sends them in order", async () => {
    const screen = await open("Liste clienti");
    await rowOf(screen, "Farmacie Lombardia").waitFor();
    await shoot(page, "anagrafiche-liste-clienti");
    await screen.getByRole("button", { name: "Nuova lista" }).click();
    const editor = dialog("Nuova lista");
    await editor.waitFor();
    await editor.getByLabel("Nome lista").fill("Parafarmacie E2E");
    const all = editor.getByRole("button", { name: "Seleziona tutti", exact: true });
    await expect.poll(() => all.isEnabled(), { timeout: 60_000 }).toBe(true);
    // The table keeps the rows a search hides in the page, hidden.
    const shownRows = editor.locator("tbody tr:not([hidden])");
    const every = await shownRows.count();
    await editor.getByLabel("Cerca cliente", { exact: true }).fill("parafarmacia");
    await page.keyboard.press("Enter");
    await expect.poll(() => shownRows.count()).toBeLessThan(every);
    const names = await shownRows.locator("td:nth-child(2)").allInnerTexts();
    expect(names.length).toBeGreaterThan(0);
    for (const name of names) expect(name.toLowerCase()).toContain("parafarmacia");
    await all.click();
    await editor.getByText(`${names.length} selezionati`).waitFor();
    await shoot(page, "lista-editor");
    await editor.getByRole("button", { name: "Salva lista" }).click();
    await editor.waitFor({ state: "hidden" });
    const saved = await lastArguments(peer, "settings_anagrafiche::save_named_list");
    expect(saved?.slice(0, 3)).toEqual([{ variant: "Customers" }, NONE, "Parafarmacie E2E"]);
    // The ids sent are those of the ticked customers, in the stream's order.
    const ids = saved?.[3] as number[];
    const named = new Map((await demoCustomers()).map((customer) => [customer.id, customer.business_name]));
    expect(ids.map((id) => named.get(id)).sort()).toEqual([...names].sort());
    expect([...ids].sort((a, b) => a - b)).toEqual(ids);
    await rowOf(screen, "Parafarmacie E2E").waitFor();
  });

  it("presents a candidates stream that fails once, and leaves the list unsavable", async () => {
    const screen = await open("Liste clienti");
    await rowOf(screen, "Farmacie Lombardia").waitFor();
    // The next candidates' stream fails once its first page (100 of the 180 customers) is out.
    await peer.control("stream", {
      path: "settings_anagrafiche::get_named_list_members_table",
      fault: "error",
    });
    await screen.getByRole("button", { name: "Nuova lista" }).click();
    const editor = dialog("Nuova lista");
    await editor.waitFor();
    await editor.getByLabel("Nome lista").fill("Clienti guasti");
    const notices = page.getByRole("alert").filter({ hasText: "Injected stream failure" });
    await notices.first().waitFor();
    await expect.poll(() => editor.locator("tbody tr").count()).toBeGreaterThan(0);
    const all = editor.getByRole("button", { name: "Seleziona tutti", exact: true });
    const save = editor.getByRole("button", { name: "Salva lista" });
    expect([await all.isDisabled(), await save.isDisabled(), await notices.count()]).toEqual([true, true, 1]);
    await notices.first().getByRole("button", { name: "Chiudi" }).click();
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "hidden" });
  });

  it("keeps a new article list unsavable while its candidates stall, and lets it go once they are all there", async () => {
    const screen = await open("Liste articoli");
    await rowOf(screen, "Linea solari").waitFor();
    await shoot(page, "anagrafiche-liste-articoli");
    // The candidates' stream holds after its first page until released.
    await peer.control("stream", {
      path: "settings_anagrafiche::get_named_list_members_table",
      fault: "stall",
      after: 0,
    });
    await screen.getByRole("button", { name: "Nuova lista" }).click();
    const editor = dialog("Nuova lista");
    await editor.waitFor();
    await editor.getByLabel("Nome lista").fill("Articoli E2E");
    const all = editor.getByRole("button", { name: "Seleziona tutti", exact: true });
    const save = editor.getByRole("button", { name: "Salva lista" });
    try {
      // The first batch shows, yet the list is incomplete: neither selection nor save.
      await expect.poll(() => editor.locator("tbody tr").count(), { timeout: 60_000 }).toBeGreaterThan(0);
      expect([await all.isDisabled(), await save.isDisabled()]).toEqual([true, true]);
    } finally {
      await peer.control("release");
    }
    // Ten thousand rows are drawn, ticked and taken down again: slow on a busy machine.
    await expect.poll(() => all.isEnabled(), { timeout: 90_000 }).toBe(true);
    await all.click();
    await expect.poll(() => save.isEnabled(), { timeout: 30_000 }).toBe(true);
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "hidden", timeout: 60_000 });
  });

  it("saves a canvas over two lists, and a discount beyond 100 cannot be saved", async () => {
    const screen = await open("Canvas");
    await rowOf(screen, "Inverno farmacie").waitFor();
    await shoot(page, "anagrafiche-canvas");
    await screen.getByRole("button", { name: "Nuovo canvas" }).click();
    const editor = dialog("Nuovo canvas");
    await editor.waitFor();
    await editor.getByRole("textbox", { name: "Nome" }).first().fill("Canvas E2E");
    const discount = editor.getByLabel("Sconto %");
    await discount.fill("101");
    await page.keyboard.press("Enter");
    const saveButton = editor.getByRole("button", { name: "Salva canvas" });
    await expect.poll(() => saveButton.isDisabled()).toBe(true);
    await discount.fill("15");
    await page.keyboard.press("Enter");
    await editor.getByLabel("Farmacie Lombardia").check();
    await editor.getByLabel("Linea solari").check();
    await shoot(page, "canvas-editor");
    await saveButton.click();
    await editor.waitFor({ state: "hidden" });
    const [canvas] = ((await lastArguments(peer, "settings_anagrafiche::save_canvas")) ?? []) as [
      { discount: number; customer_list_ids: number[]; article_list_ids: number[] },
    ];
    expect([canvas.discount, canvas.customer_list_ids, canvas.article_list_ids]).toEqual([15, [1], [2]]);
    await rowOf(screen, "Canvas E2E").waitFor();
  });
});
