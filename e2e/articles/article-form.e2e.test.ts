import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { openSection, shoot } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import {
  ARTICLES,
  chooseArticle,
  chooseClassification,
  combobox,
  expectLastCall,
  lastArguments,
  loadedTable,
  NONE,
  RECEIPTS,
  shownWindow,
  some,
  startArticlesSuite,
  tab,
} from "./support";

const INSERT = "articoli_form::insert_articolo";
const UPDATE = "articoli_form::update_articolo";
const CODE = "E2E-CREMA-01";
const COMPONENT = "E2E-COMPONENTE-01";

const packedDate = (year: number, month: number, day: number): number => (year << 9) | (month << 5) | day;

const formTabs = [
  "Dati",
  "Distinta base",
  "Imballaggi",
  "Prezzi",
  "Controllo qualità",
  "Informazioni commerciali",
];

// The article form as a new user fills it in, against the peer's article store.
describe.skipIf(!peerIsBuilt())("the article form", () => {
  let peer: RunningPeer;
  let page: Page;
  let articles: Locator;
  let close: (() => Promise<void>) | undefined;

  beforeAll(async () => {
    ({ peer, page, articles, close } = await startArticlesSuite());
  });
  afterAll(() => close?.());

  const openNew = async (): Promise<Locator> => {
    await articles.getByRole("button", { name: "Nuovo articolo" }).click();
    const form = shownWindow(page, "Nuovo articolo");
    await form.waitFor();
    return form;
  };
  const save = (): Promise<void> => page.getByRole("button", { name: "Salva" }).click();
  const fillData = async (form: Locator, code: string, description: string): Promise<void> => {
    await combobox(form, "Unità di misura").click();
    await page.getByRole("option", { name: "PZ", exact: true }).click();
    await form.getByLabel("Codice", { exact: true }).fill(code);
    await form.getByLabel("Descrizione", { exact: true }).fill(description);
  };
  // The form's own check refuses the save: its notice shows and nothing reaches the peer.
  const expectSaveRefusedHere = async (endpoint: string): Promise<void> => {
    const before = (await calls(peer, endpoint)).length;
    await save();
    await page
      .getByRole("alert")
      .filter({ hasText: "Errore durante il salvataggio. Controllare i dati inseriti." })
      .waitFor();
    expect(await calls(peer, endpoint)).toHaveLength(before);
  };
  const backToList = async (): Promise<void> => {
    await page.getByRole("tab", { name: "Articoli", exact: true }).first().waitFor();
    await articles.waitFor();
  };

  it("refuses to save a new article without a classification, and sends nothing", async () => {
    const form = await openNew();
    await fillData(form, "E2E-SENZA-CLASSE", "Senza classificazione");
    await expectSaveRefusedHere(INSERT);
    // The form keeps what the user typed.
    expect(await form.getByLabel("Codice", { exact: true }).inputValue()).toBe("E2E-SENZA-CLASSE");
    await page
      .getByRole("button", { name: "Chiudi Nuovo articolo" })
      .click()
      .catch(() => undefined);
  });

  const nothing = async (): Promise<void> => undefined;
  // Saves that fail at the peer or on the way there: the failure shows once, the window keeps what was
  // typed, and the next save of the same window goes through.
  it.each([
    {
      failure: "a code another article has",
      code: "BCO00019",
      shown: "Il codice BCO00019 è già usato dall'articolo Glicerina vegetale",
      retry: "E2E-CODICE-LIBERO",
      shot: "codice-usato",
      before: nothing,
      during: nothing,
      after: nothing,
    },
    {
      failure: "the connection lost while saving",
      code: "E2E-CONNESSIONE",
      shown: "Connessione non disponibile.",
      retry: "E2E-CONNESSIONE",
      shot: "connessione-persa",
      // The save is held at the peer, then the connection drops and stays down.
      before: async () => {
        await peer.control("delay", { path: INSERT, ms: 5_000 });
        await peer.control("hold", { ms: 60_000 });
      },
      during: async () => {
        await peer.control("drop", { username: "admin" });
      },
      after: async () => {
        await peer.control("hold", { ms: 0 });
        // The client's next try may be up to 30 s away after the tries the hold refused.
        await expect
          .poll(() => page.getByRole("button", { name: "Salva" }).isEnabled(), { timeout: 60_000 })
          .toBe(true);
      },
    },
  ])("a save refused by $failure shows it once and keeps the form", async (c) => {
    const form = await openNew();
    await fillData(form, c.code, "Articolo da salvare");
    await chooseClassification(page, combobox(form, "Classificazione"), ["Imballaggi", "Primari", "Flaconi"]);
    await tab(form, "Distinta base").click();
    await form.getByRole("button", { name: "Nuova distinta base" }).click();
    await form.getByRole("button", { name: "Apri distinta base" }).click();
    await chooseArticle(page, form.getByRole("combobox", { name: "Articolo" }).first(), "BCO00019");
    await form.getByRole("textbox", { name: "QTA" }).first().fill("2");
    await form.getByRole("textbox", { name: "QTA" }).first().press("Enter");
    await page.keyboard.press("Escape");
    await tab(form, "Dati").click();
    await c.before();
    const sent = (await calls(peer, INSERT)).length;
    await save();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(sent + 1);
    await c.during();
    const notice = page.getByRole("alert").filter({ hasText: c.shown });
    await notice.first().waitFor();
    await page.waitForTimeout(500);
    expect(await notice.count()).toBe(1);
    await shoot(page, `articolo-nuovo-${c.shot}`);
    expect(await form.getByLabel("Codice", { exact: true }).inputValue()).toBe(c.code);
    expect(await form.getByLabel("Descrizione", { exact: true }).inputValue()).toBe("Articolo da salvare");
    await c.after();
    await form.getByLabel("Codice", { exact: true }).fill(c.retry);
    await save();
    await form.waitFor({ state: "detached" });
    const record = (await calls(peer, INSERT)).at(-1)?.arguments[0] as Record<string, unknown>;
    expect([record["code"], record["description"]]).toEqual([c.retry, "Articolo da salvare"]);
    const bills = record["bills_of_materials"] as { ingredients: { quantity: unknown }[] }[];
    expect(bills.map((bill) => bill.ingredients.length)).toEqual([1]);
    // One article holds the code, whatever reached the peer before.
    await backToList();
    await chooseArticle(page, combobox(articles, "Articolo"), c.retry);
    const rows = (await loadedTable(articles)).locator("tbody tr").filter({ hasText: c.retry });
    await expect.poll(() => rows.count()).toBe(1);
  });

  it("makes one article of a double press of save", async () => {
    const form = await openNew();
    await fillData(form, "E2E-DOPPIO", "Salvato due volte");
    await chooseClassification(page, combobox(form, "Classificazione"), ["Imballaggi", "Primari", "Flaconi"]);
    const sent = (await calls(peer, INSERT)).length;
    // The first save is still on its way when the second press comes.
    await peer.control("delay", { path: INSERT, ms: 1_000 });
    await page.getByRole("button", { name: "Salva" }).dblclick();
    await form.waitFor({ state: "detached" });
    // A second insert would reach the peer after the first one's hold, and be refused for its code.
    await page.waitForTimeout(1_500);
    expect(await calls(peer, INSERT)).toHaveLength(sent + 1);
    expect(await page.getByRole("alert").filter({ hasText: "E2E-DOPPIO è già usato" }).count()).toBe(0);
  });

  it("creates a component, then an article with a two-component bill, prices and two QC pairs", async () => {
    // A component first: a new article of its own, with no stock and no movements.
    let form = await openNew();
    await fillData(form, COMPONENT, "Componente di prova");
    await chooseClassification(page, combobox(form, "Classificazione"), ["Imballaggi", "Primari", "Flaconi"]);
    const before = (await calls(peer, INSERT)).length;
    await save();
    await expect.poll(async () => (await calls(peer, INSERT)).length).toBe(before + 1);
    await form.waitFor({ state: "detached" });

    form = await openNew();
    for (const label of formTabs) {
      await tab(form, label).click();
      await page.waitForTimeout(350);
      await shoot(page, `articolo-nuovo-${label.toLowerCase().replace(/ /g, "-").replace("à", "a")}`);
    }
    await tab(form, "Dati").click();
    await fillData(form, CODE, "Crema di prova 50 ml");
    await chooseClassification(page, combobox(form, "Classificazione"), [
      "Prodotti finiti",
      "Cosmetici",
      "Viso",
    ]);

    await tab(form, "Distinta base").click();
    await form.getByRole("button", { name: "Nuova distinta base" }).click();
    await form.getByRole("button", { name: "Apri distinta base" }).click();
    const lines = form.getByRole("combobox", { name: "Articolo" });
    await chooseArticle(page, lines.nth(0), COMPONENT);
    await form.getByRole("textbox", { name: "QTA" }).nth(0).fill("2");
    // Enter goes on to the line's article select, which opens its list.
    await form.getByRole("textbox", { name: "QTA" }).nth(0).press("Enter");
    await page.keyboard.press("Escape");
    await chooseArticle(page, lines.nth(1), "BCO00019");
    await form.getByRole("textbox", { name: "QTA" }).nth(1).fill("0,05");
    await form.getByRole("textbox", { name: "QTA" }).nth(1).press("Enter");
    // Each bill keeps one empty line last.
    await expect.poll(() => lines.count()).toBe(3);

    await tab(form, "Prezzi").click();
    await form.getByLabel("Listino imponibile", { exact: true }).fill("100");
    await form.getByLabel("Listino imponibile", { exact: true }).press("Enter");
    await form.getByLabel("Prezzo minimo di vendita imponibile").first().fill("80");
    await form.getByLabel("Prezzo minimo di vendita imponibile").first().press("Enter");
    await expect.poll(() => form.getByLabel("Listino ivato").inputValue()).toBe("€ 122,00");
    expect(await form.getByLabel("Prezzo minimo di vendita ivato").first().inputValue()).toBe("€ 97,60");
    expect(await form.getByLabel("Sconto massimo applicabile").inputValue()).toBe("20,00 %");
    await shoot(page, "articolo-nuovo-prezzi-compilati");

    await tab(form, "Controllo qualità").click();
    const names = form.getByRole("textbox", { name: "Nome parametro" });
    const values = form.getByRole("textbox", { name: "Valori di riferimento" });
    await names.nth(0).fill("pH");
    await values.nth(0).fill("5,0 - 6,0");
    await names.nth(1).fill("Viscosità");
    await values.nth(1).fill("8000 cP");
    await values.nth(1).press("Enter");

    await save();
    await form.waitFor({ state: "detached" });
    const saved = (await calls(peer, INSERT)).at(-1);
    const record = saved?.arguments[0] as Record<string, unknown>;
    expect(record["code"]).toBe(CODE);
    expect(record["classification_id"]).toBe(38);
    expect(record["taxable_list_price"]).toBe(100);
    expect(JSON.parse(String(record["quality_control_parameters"]))).toEqual([
      ["pH", "5,0 - 6,0"],
      ["Viscosità", "8000 cP"],
    ]);
    const bills = record["bills_of_materials"] as { ingredients: unknown[] }[];
    expect(bills).toHaveLength(1);
    expect(bills[0]?.ingredients).toHaveLength(2);

    // The list and the article select show it.
    await backToList();
    await chooseArticle(page, combobox(articles, "Articolo"), CODE);
    await expect
      .poll(async () => ((await lastArguments(peer, ARTICLES))?.[1] as { variant: string }).variant)
      .toBe("Some");
    const table = await loadedTable(articles);
    await table.getByText(CODE).waitFor();
  });

  it("shows the stored bill read-only, with its costs", async () => {
    const row = (await loadedTable(articles)).locator("tr").filter({ hasText: CODE });
    await row.getByRole("button", { name: "Visualizza" }).click();
    const view = shownWindow(page, "Visualizza articolo");
    await view.waitFor();
    await tab(view, "Distinta base").click();
    expect(await view.getByRole("button", { name: "Nuova distinta base" }).count()).toBe(0);
    await view.getByRole("button", { name: "Apri distinta base" }).click();
    await view.getByText(COMPONENT, { exact: false }).first().waitFor();
    await page.waitForTimeout(300);
    await shoot(page, "articolo-visualizza-distinta");
    await page
      .getByRole("button", { name: "Chiudi Visualizza articolo" })
      .click()
      .catch(() => undefined);
  });

  it("takes the classification off a stored article, refuses that save, saves another one", async () => {
    const row = (await loadedTable(articles)).locator("tr").filter({ hasText: CODE });
    await row.getByRole("button", { name: "Modifica" }).click();
    const form = shownWindow(page, "Modifica articolo");
    await form.waitFor();
    const field = combobox(form, "Classificazione");
    await expect.poll(() => field.innerText()).toContain("Viso");
    await field.focus();
    await field.press("Backspace");
    expect(await field.innerText()).not.toContain("Viso");
    await expectSaveRefusedHere(UPDATE);
    await chooseClassification(page, field, ["Imballaggi", "Primari", "Flaconi"]);
    await save();
    await form.waitFor({ state: "detached" });
    const inserted = (await calls(peer, INSERT)).map((call) => call.arguments[0] as Record<string, unknown>);
    const flaconi = inserted.find((record) => record["code"] === COMPONENT)?.["classification_id"];
    const updated = (await calls(peer, UPDATE)).at(-1)?.arguments[0] as Record<string, unknown>;
    expect([updated["code"], updated["classification_id"]]).toEqual([CODE, flaconi]);
    await backToList();
  });

  it("does not delete a bill component, deletes an article without stock", async () => {
    await chooseArticle(page, combobox(articles, "Articolo"), COMPONENT);
    let table = await loadedTable(articles);
    const component = table.locator("tr").filter({ hasText: COMPONENT });
    await component.getByRole("button", { name: "Elimina articolo" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    const refusal = page.getByRole("alert").filter({ hasText: "distinte base" });
    await refusal.waitFor();
    expect(await component.count()).toBe(1);

    await chooseArticle(page, combobox(articles, "Articolo"), CODE);
    table = await loadedTable(articles);
    const made = table.locator("tr").filter({ hasText: CODE });
    await made.getByRole("button", { name: "Elimina articolo" }).click();
    await page.getByRole("button", { name: "Elimina", exact: true }).click();
    await expect.poll(() => made.count(), { timeout: 15_000 }).toBe(0);
    expect((await calls(peer, "articoli_main_page::delete_articolo")).length).toBe(2);
  });

  it("lists the receipts of Glicerina vegetale with every order and filter", async () => {
    await chooseArticle(page, combobox(articles, "Articolo"), "BCO00019");
    const row = (await loadedTable(articles)).locator("tr").filter({ hasText: "BCO00019" });
    await row.getByRole("button", { name: "Modifica" }).click();
    const form = shownWindow(page, "Modifica articolo");
    await form.waitFor();
    await tab(form, "Carichi").click();
    await expect.poll(async () => (await calls(peer, RECEIPTS)).length).toBeGreaterThan(0);
    const [, articleId] = (await lastArguments(peer, RECEIPTS)) ?? [];
    await loadedTable(form);
    await page.waitForTimeout(300);
    await shoot(page, "articolo-modifica-carichi");
    for (const [title, code] of [
      ["Data arrivo", 6],
      ["Fornitore", 8],
      ["QTA", 10],
      ["Costo unitario", 12],
      ["Costo totale", 14],
    ] as const) {
      const header = form.getByRole("columnheader", { name: new RegExp(`^${title}`) }).first();
      await header.click();
      await expect
        .poll(async () => (await lastArguments(peer, RECEIPTS))?.[0])
        .toEqual({ order_by: code - 1 });
      await header.click();
      await expect.poll(async () => (await lastArguments(peer, RECEIPTS))?.[0]).toEqual({ order_by: code });
    }
    await form.getByLabel("Fornitore", { exact: true }).fill("chim");
    await form.getByLabel("Fornitore", { exact: true }).press("Enter");
    await expect
      .poll(async () => (await lastArguments(peer, RECEIPTS))?.slice(1))
      .toEqual([articleId, "chim", { from: NONE, to: NONE }]);
    await form.getByText("Totale costo").first().waitFor();
    await expectLastCall(peer, RECEIPTS, [{ order_by: 14 }, articleId, "chim", { from: NONE, to: NONE }]);

    // A period of arrival, typed as a user types it: both ends go out as packed dates, and every
    // receipt shown arrived within it. An emptied supplier goes out as "".
    await form.getByLabel("Fornitore", { exact: true }).fill("");
    await form.getByLabel("Fornitore", { exact: true }).press("Enter");
    const period = form.getByLabel("Periodo di arrivo", { exact: true });
    await period.click();
    await period.pressSequentially("0103202431032024");
    expect(await period.inputValue()).toBe("01/03/2024 - 31/03/2024");
    await period.press("Enter");
    const march = { from: some(packedDate(2024, 3, 1)), to: some(packedDate(2024, 3, 31)) };
    await expectLastCall(peer, RECEIPTS, [{ order_by: 14 }, articleId, "", march]);
    const dates = (await loadedTable(form)).locator("tbody tr[aria-rowindex] td:first-child");
    await expect.poll(() => dates.count()).toBeGreaterThan(0);
    for (const date of await dates.allInnerTexts()) expect(date).toMatch(/^\d\d\/03\/2024$/);
    const totals = await peer.control("table-totals", {
      path: RECEIPTS,
      arguments: [{ order_by: 14 }, articleId, "", march],
    });
    expect(Number(totals.count)).toBeGreaterThan(0);
    expect(Number(totals.count)).toBeLessThan(200);
  });

  it("scrolls a short window's form from over its notes, and its last field clear of the save button", async () => {
    await openSection(page, "Articoli");
    // Off the sidebar, whose menu would cover the page's buttons.
    await page.mouse.move(1_150, 90);
    const form = await openNew();
    await page.setViewportSize({ width: 1280, height: 560 });
    try {
      // The window's scrolling body: the nearest ancestor of the form that scrolls vertically.
      const body = await form.evaluateHandle((element) => {
        let node = element.parentElement;
        while (node && !["auto", "scroll"].includes(getComputedStyle(node).overflowY))
          node = node.parentElement;
        return node ?? document.documentElement;
      });
      const scrollTop = (): Promise<number> => body.evaluate((element) => element.scrollTop);
      await expect.poll(() => body.evaluate((e) => e.scrollHeight - e.clientHeight)).toBeGreaterThan(100);
      // A wheel over a text area whose text fits moves the page, as over any other field.
      const notes = form.getByRole("textbox", { name: "Note", exact: true });
      await notes.hover();
      await page.mouse.wheel(0, 200);
      await expect.poll(scrollTop).toBeGreaterThan(0);

      await body.evaluate((element) => (element.scrollTop = element.scrollHeight));
      const saleFlag = form.getByText("Prodotto destinato alla vendita", { exact: true });
      const fab = page.getByRole("button", { name: "Salva", exact: true }).filter({ visible: true });
      const bottom = await saleFlag.evaluate((element) => element.getBoundingClientRect().bottom);
      const fabTop = await fab.evaluate((element) => element.getBoundingClientRect().top);
      expect(bottom).toBeLessThan(fabTop);
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page
        .getByRole("button", { name: "Chiudi Nuovo articolo" })
        .click()
        .catch(() => undefined);
    }
  });

  it("shows an empty parameter grid for a malformed quality-control text", async () => {
    await page
      .getByRole("tab", { name: "Articoli", exact: true })
      .first()
      .click()
      .catch(() => undefined);
    await openSection(page, "Articoli");
    await chooseArticle(page, combobox(articles, "Articolo"), "PFO00002");
    const row = (await loadedTable(articles)).locator("tr").filter({ hasText: "PFO00002" });
    await row.getByRole("button", { name: "Visualizza" }).click();
    const view = shownWindow(page, "Visualizza articolo");
    await view.waitFor();
    await tab(view, "Controllo qualità").click();
    const grid = view.getByRole("columnheader", { name: "Nome parametro" }).locator("xpath=ancestor::table");
    await grid.waitFor();
    expect(await grid.locator("tbody tr[aria-rowindex]").count()).toBe(0);
  });
});
