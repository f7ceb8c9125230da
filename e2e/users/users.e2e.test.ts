import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { loginAs, loginRegion, navigation, openAccountItem, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

const TITLE = "Gestione utenti";

async function openUserManagement(page: Page): Promise<Locator> {
  await openAccountItem(page, "Anagrafiche", TITLE);
  const shown = shownPage(page, TITLE);
  await shown.waitFor();
  await shown.getByRole("cell", { name: "g.bianchi", exact: true }).waitFor();
  return shown;
}

/** The row of a user, scrolled into the virtual table's view. */
async function userRow(screen: Locator, username: string): Promise<Locator> {
  const cell = screen.getByRole("cell", { name: username, exact: true });
  for (let attempt = 0; attempt < 40 && (await cell.count()) === 0; attempt++) {
    // The page scrolls in the window's own scroll area, outside the page element.
    await screen.evaluate(() => {
      for (const node of document.querySelectorAll<HTMLElement>("*")) {
        if (node.scrollHeight > node.clientHeight + 1 && getComputedStyle(node).overflowY !== "visible")
          node.scrollTop += node.clientHeight;
      }
    });
    await screen.page().waitForTimeout(100);
  }
  return screen
    .getByRole("row")
    .filter({ has: screen.page().getByRole("cell", { name: username, exact: true }) });
}

/** Logs in from the login page with any account; waits for the frame. */
async function logIn(page: Page, username: string, password: string): Promise<void> {
  const region = loginRegion(page);
  await region.waitFor();
  await region.getByLabel("Username").fill(username);
  await region.getByLabel("Password").fill(password);
  await region.getByRole("button", { name: "Accedi" }).click();
  await region.waitFor({ state: "hidden" });
}

const sectionTitles = (page: Page): Promise<string[]> =>
  navigation(page)
    .locator("[class*='sidebar-button-container'] [class*='sidebar-button-text']")
    .allTextContents();

const indeterminate = (box: Locator): Promise<boolean> =>
  box.evaluate((element) => (element as HTMLInputElement).indeterminate);

describe.skipIf(!peerIsBuilt())("user management against the peer", () => {
  let peer: RunningPeer;
  let admin: AppPage;
  let page: Page;
  const others: AppPage[] = [];

  const anotherBrowser = async (): Promise<Page> => {
    const app = await openApp(peer);
    others.push(app);
    return app.page;
  };

  beforeAll(async () => {
    peer = await startPeer();
    admin = await openApp(peer);
    page = admin.page;
    await loginAs(page, "admin");
  });
  afterAll(async () => {
    for (const app of others) await app.close();
    await admin?.close();
    await peer?.stop();
  });

  it("lists the users with their statistics flag", async () => {
    const screen = await openUserManagement(page);
    const giulia = await userRow(screen, "g.bianchi");
    await expect
      .poll(() => giulia.getByRole("cell").allTextContents())
      .toEqual(expect.arrayContaining(["g.bianchi", "Giulia Bianchi"]));
    const magazzino = await userRow(screen, "magazzino");
    expect(await magazzino.getByRole("cell").allTextContents()).toEqual(
      expect.arrayContaining(["magazzino", "Magazzino Centrale", "Sì"]),
    );
    expect(
      await (await userRow(screen, "ospite")).getByRole("cell", { name: "No", exact: true }).count(),
    ).toBe(1);
    await shoot(page, "utenti-elenco");
  });

  it("creates a user: a ticked parent ticks its children, mismatched passwords send nothing", async () => {
    const screen = shownPage(page, TITLE);
    await screen.getByRole("button", { name: "Nuovo utente" }).click();
    const dialog = page.getByRole("dialog", { name: "Nuovo utente" });
    await dialog.waitFor();
    await dialog.getByLabel("Username").fill("m.verdi");
    await dialog.getByLabel("Nominativo").fill("Mario Verdi");
    await dialog.getByLabel("Statistiche globali").check();

    const tree = dialog.getByRole("tree", { name: "Permessi" });
    const clienti = tree.getByRole("treeitem", { name: "Clienti", exact: true });
    expect(await clienti.getAttribute("aria-expanded")).toBe("false");
    await clienti.getByRole("checkbox", { name: "Clienti", exact: true }).check();
    expect(await clienti.getAttribute("aria-expanded")).toBe("true");
    const children = clienti.getByRole("group").first();
    const elimina = children.getByRole("checkbox", { name: "Eliminazione", exact: true }).first();
    expect(await elimina.isChecked()).toBe(true);
    const ordini = children.getByRole("treeitem", { name: "Ordini", exact: true });
    expect(await ordini.getByRole("checkbox", { name: "Ordini", exact: true }).isChecked()).toBe(true);
    // A leaf has no expansion state; its row keeps a spacer where parents have the toggle.
    expect(
      await children.getByRole("treeitem", { name: "Lista", exact: true }).getAttribute("aria-expanded"),
    ).toBeNull();

    await elimina.uncheck();
    expect(await indeterminate(clienti.getByRole("checkbox", { name: "Clienti", exact: true }))).toBe(true);
    // Read-only or not, a toggle opens a node.
    await ordini.getByRole("button", { name: "Espandi Ordini" }).click();
    expect(await ordini.getAttribute("aria-expanded")).toBe("true");
    await shoot(page, "utente-permessi");

    await dialog.getByLabel("Password", { exact: true }).fill("segreta-uno");
    await dialog.getByLabel("Ripeti password").fill("segreta-due");
    await dialog.getByRole("button", { name: "Salva" }).click();
    const warning = page.getByRole("alert").filter({ hasText: "Le password non coincidono." });
    await warning.waitFor();
    expect(await calls(peer, "gestione_utenti::insert_user")).toEqual([]);
    expect(await dialog.isVisible()).toBe(true);
    await shoot(page, "utente-nuovo");
    // The warning stays until it is closed.
    await page.waitForTimeout(1_000);
    await warning.getByRole("button").click();
    await warning.waitFor({ state: "detached" });

    await dialog.getByLabel("Ripeti password").fill("segreta-uno");
    await dialog.getByRole("button", { name: "Salva" }).click();
    await dialog.waitFor({ state: "hidden" });
    const [insert] = await calls(peer, "gestione_utenti::insert_user");
    expect(insert?.arguments[0]).toMatchObject({
      id: { variant: "None" },
      username: "m.verdi",
      nominativo: "Mario Verdi",
      allow_statistiche_globali: true,
      password: { variant: "Some", value: "***" },
    });
    expect(JSON.stringify(await calls(peer))).not.toContain("segreta-uno");
    const row = await userRow(screen, "m.verdi");
    expect(await row.getByRole("cell").allTextContents()).toEqual(
      expect.arrayContaining(["m.verdi", "Mario Verdi", "Sì"]),
    );
  });

  it("a refused save keeps the popup with its input", async () => {
    const screen = shownPage(page, TITLE);
    await screen.getByRole("button", { name: "Nuovo utente" }).click();
    const dialog = page.getByRole("dialog", { name: "Nuovo utente" });
    await dialog.getByLabel("Username").fill("M.VERDI");
    await dialog.getByLabel("Nominativo").fill("Un altro Mario");
    await dialog.getByLabel("Password", { exact: true }).fill("x");
    await dialog.getByLabel("Ripeti password").fill("x");
    await dialog.getByRole("button", { name: "Salva" }).click();
    await page.getByRole("alert").filter({ hasText: "Username già in uso." }).waitFor();
    expect(await page.getByRole("alert").filter({ hasText: "Username già in uso." }).count()).toBe(1);
    expect(await dialog.getByLabel("Nominativo").inputValue()).toBe("Un altro Mario");
    await dialog.getByRole("button", { name: "Chiudi" }).first().click();
    await dialog.waitFor({ state: "hidden" });

    // A user that cannot be read opens no popup.
    await peer.control("fail", { path: "gestione_utenti::get_user", message: "Utente non trovato." });
    await (await userRow(screen, "ospite")).getByRole("button", { name: "Modifica utente" }).click();
    await page.getByRole("alert").filter({ hasText: "Utente non trovato." }).waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("the new user sees exactly the sections of the bits that were ticked", async () => {
    const other = await anotherBrowser();
    await logIn(other, "m.verdi", "segreta-uno");
    await expect.poll(() => sectionTitles(other)).toEqual(["Clienti", "Ordini da cliente"]);
  });

  it("a reviewer only looks: no new user, only the view button, no save", async () => {
    const other = await anotherBrowser();
    await logIn(other, "revisore", "revisore-demo");
    const screen = await openUserManagement(other);
    expect(await screen.getByRole("button", { name: "Nuovo utente" }).isDisabled()).toBe(true);
    const row = await userRow(screen, "magazzino");
    expect(
      await row.getByRole("button").evaluateAll((b) => b.map((e) => e.getAttribute("aria-label"))),
    ).toEqual(["Visualizza utente"]);
    await row.getByRole("button", { name: "Visualizza utente" }).click();
    const dialog = other.getByRole("dialog", { name: "Dettaglio utente" });
    await dialog.waitFor();
    expect(await dialog.getByLabel("Username").inputValue()).toBe("magazzino");
    expect(await dialog.getByRole("button", { name: "Salva" }).count()).toBe(0);
    const articoli = dialog.getByRole("treeitem", { name: "Articoli", exact: true });
    // Loaded expanded where the user holds bits; the boxes do not change.
    expect(await articoli.getAttribute("aria-expanded")).toBe("true");
    const box = articoli.getByRole("checkbox", { name: "Articoli", exact: true });
    expect(await box.isDisabled()).toBe(true);
    await articoli.getByRole("button", { name: "Comprimi Articoli" }).click();
    expect(await articoli.getAttribute("aria-expanded")).toBe("false");
    await articoli.getByRole("button", { name: "Espandi Articoli" }).click();
    await shoot(other, "utente-dettaglio");
  });

  it("sets a password that the next login uses, then deletes the user", async () => {
    const screen = shownPage(page, TITLE);
    const row = await userRow(screen, "m.verdi");
    await row.getByRole("button", { name: "Cambia password" }).click();
    const dialog = page.getByRole("dialog", { name: "Cambia password (Mario Verdi)" });
    await dialog.waitFor();
    await dialog.getByLabel("Nuova password").fill("nuova-password");
    await dialog.getByLabel("Ripeti password").fill("nuova-password");
    await shoot(page, "utente-password");
    await dialog.getByRole("button", { name: "Aggiorna password" }).click();
    await page.getByRole("status").filter({ hasText: "Password aggiornata." }).waitFor();
    await dialog.waitFor({ state: "hidden" });
    const [update] = await calls(peer, "gestione_utenti::update_password");
    expect(update?.arguments[1]).toBe("***");

    const other = await anotherBrowser();
    await logIn(other, "m.verdi", "nuova-password");
    await expect.poll(() => sectionTitles(other)).toEqual(["Clienti", "Ordini da cliente"]);

    await row.getByRole("button", { name: "Elimina utente" }).click();
    await page.getByText("Eliminare “Mario Verdi”?").waitFor();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await screen.getByRole("cell", { name: "m.verdi", exact: true }).waitFor({ state: "detached" });
    expect((await calls(peer, "gestione_utenti::delete_user")).map((c) => c.arguments)).toHaveLength(1);
  });
});
