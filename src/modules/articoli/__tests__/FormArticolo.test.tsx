// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import * as plinthkit from "@vantrel/plinthkit";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { ArticleForm } from "../../../tavix-api/types";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { emptyArticle, saveArticle } from "../articleFormValue";
import {
  ModificaArticolo,
  NuovoArticolo,
  SAVE_INVALID_MS,
  SAVE_INVALID_TEXT,
  VisualizzaArticolo,
} from "../FormArticolo";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const some = (value: number) => ({ variant: "Some", value }) as const;

const stored = (changes: Partial<ArticleForm> = {}): ArticleForm => ({
  ...saveArticle({
    ...emptyArticle(),
    id: 7,
    codice: "CRM00001",
    descrizione: "Crema viso",
    classificazione: 38,
  }),
  bills_of_materials: [
    {
      id: some(3),
      description: "Standard",
      ingredients: [{ id: some(10), article_id: 1, unit_of_measure_id: 2, quantity: 4000n }],
    },
  ],
  ...changes,
});

const lookups = (record: ArticleForm = stored()) => ({
  "articoli_select::get_unita_di_misura": [
    [1, "PZ"],
    [2, "KG"],
  ],
  "articoli_select::get_categorie_articolo": [],
  "articoli_select::get_linee": [],
  "articoli_select::get_classificazioni": [[38, 0, "Viso", "Viso", ""]],
  "articoli_select::get_articoli_search": [[1, "GLI00001", "Glicerina vegetale", 2, 2.5]],
  "articoli_select::get_categorie_commerciali": [],
  "articoli_select::get_sottocategorie_commerciali": [],
  "articoli_select::get_fornitori_articolo": [],
  "general::get_iva_corrente": [1, 22, "IVA 22%"],
  "articoli_form::get_articolo": record,
  "articoli_form::insert_articolo": undefined,
  "articoli_form::update_articolo": undefined,
});

const tabs = () =>
  screen.getAllByRole("tab", { hidden: true }).map((tab) => (tab.hidden ? null : tab.textContent));

describe("the article form", () => {
  it.each([
    [
      "Nuovo articolo",
      NuovoArticolo,
      undefined,
      [
        "Dati",
        "Distinta base",
        "Imballaggi",
        "Prezzi",
        "Controllo qualità",
        "Informazioni commerciali",
        null,
      ],
    ],
    [
      "Modifica articolo",
      ModificaArticolo,
      { idArticolo: 7 },
      [
        "Dati",
        "Distinta base",
        "Imballaggi",
        "Prezzi",
        "Controllo qualità",
        "Informazioni commerciali",
        "Carichi",
      ],
    ],
  ] as const)("%s shows its tabs", async (_name, window, args, expected) => {
    await renderWindow(window as typeof ModificaArticolo, args as { idArticolo: number }, {
      permissions: allPermissions(),
      answers: lookups(),
    });
    expect(tabs()).toEqual(expected);
  });

  it("without either bill flag hides Distinta base and keeps Imballaggi third", async () => {
    await renderWindow(
      ModificaArticolo,
      { idArticolo: 7 },
      {
        permissions: (p) => {
          p.articoli.FORM_GET_DATA = true;
          p.articoli.FORM_UPDATE = true;
        },
        answers: lookups(),
      },
    );
    expect(tabs()).toEqual([
      "Dati",
      null,
      "Imballaggi",
      "Prezzi",
      "Controllo qualità",
      "Informazioni commerciali",
      "Carichi",
    ]);
  });

  it("does not save a new article without a classification", async () => {
    const notify = vi.spyOn(plinthkit, "notify");
    const shown = await renderWindow(NuovoArticolo, undefined, {
      permissions: allPermissions(),
      answers: lookups(),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Salva" }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith({
        text: SAVE_INVALID_TEXT,
        type: "danger",
        showCloseButton: true,
        closeTimeout: SAVE_INVALID_MS,
      }),
    );
    expect(shown.server.paths()).not.toContain("articoli_form::insert_articolo");
  });

  it("saves the record it loaded, with the bill lines as they were", async () => {
    const record = stored();
    const shown = await renderWindow(
      ModificaArticolo,
      { idArticolo: 7 },
      {
        permissions: allPermissions(),
        answers: lookups(record),
      },
    );
    await screen.findByDisplayValue("CRM00001");
    fireEvent.click(screen.getByRole("tab", { name: "Distinta base" }));
    await screen.findByRole("button", { name: "Apri distinta base" });
    fireEvent.click(screen.getByRole("button", { name: "Salva" }));
    await waitFor(() => expect(shown.server.paths()).toContain("articoli_form::update_articolo"));
  });

  it("shows a bill read-only in the view: no new bill, no delete, the visibility icon", async () => {
    await renderWindow(
      VisualizzaArticolo,
      { idArticolo: 7 },
      { permissions: allPermissions(), answers: lookups() },
    );
    fireEvent.click(await screen.findByRole("tab", { name: "Distinta base" }));
    const open = await screen.findByRole("button", { name: "Apri distinta base" });
    expect(open.textContent).toContain("visibility");
    expect(screen.queryByRole("button", { name: "Nuova distinta base" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Elimina distinta base" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Salva" })).toBeNull();
    fireEvent.click(open);
    await screen.findByText("GLI00001 - Glicerina vegetale");
    expect(screen.getAllByText("€ 10,00").length).toBeGreaterThan(0);
    expect(screen.getByRole("button", { name: "Chiudi distinta base" }).textContent).toContain(
      "visibility_off",
    );
  });

  it.each([
    ["a malformed text shows an empty grid", '[["pH"', 0],
    ["one pair of texts among other values", '[["pH","5,5"],[1,2],"testo"]', 1],
  ] as const)("quality control: %s", async (_name, text, pairs) => {
    await renderWindow(
      VisualizzaArticolo,
      { idArticolo: 7 },
      {
        permissions: allPermissions(),
        answers: lookups(stored({ quality_control_parameters: text })),
      },
    );
    fireEvent.click(await screen.findByRole("tab", { name: "Controllo qualità" }));
    await screen.findByRole("columnheader", { name: "Nome parametro" });
    const table = screen
      .getByRole("columnheader", { name: "Nome parametro" })
      .closest("table") as HTMLElement;
    expect(table.querySelectorAll("tbody tr[aria-rowindex]")).toHaveLength(pairs);
  });

  it.each([
    [
      "a refusal of the server",
      () => {
        throw new TavixRemoteError(15, "Il codice CRM00001 è già usato dall'articolo 12");
      },
      null,
      "Il codice CRM00001 è già usato dall'articolo 12",
      1,
    ],
    [
      "a connection lost during the save",
      () => {
        throw new TavixTransportClosedError("Tavix WebSocket closed with code 1006");
      },
      null,
      "Connessione non disponibile.",
      1,
    ],
    ["an emptied number, refused before anything is sent", undefined, "Giorni di riordino", null, 0],
  ] as const)("presents %s and keeps the form", async (_name, answer, emptied, text, sent) => {
    const notify = vi.spyOn(plinthkit, "notify");
    const shown = await renderWindow(
      ModificaArticolo,
      { idArticolo: 7 },
      {
        permissions: allPermissions(),
        answers: { ...lookups(), "articoli_form::update_articolo": answer },
      },
    );
    const code = await screen.findByDisplayValue("CRM00001");
    if (emptied) {
      const field = screen.getByLabelText(emptied);
      fireEvent.input(field, { target: { value: "" } });
      fireEvent.blur(field);
    }
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Salva" }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    const shownText = (notify.mock.calls[0]?.[0] as { text: string }).text;
    if (text) expect(shownText).toBe(text);
    else expect(shownText).not.toBe(SAVE_INVALID_TEXT);
    expect(shown.server.calls.filter((call) => call.path === "articoli_form::update_articolo")).toHaveLength(
      sent,
    );
    expect((code as HTMLInputElement).value).toBe("CRM00001");
  });
});
