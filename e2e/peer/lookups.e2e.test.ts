import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { TavixRemoteError } from "@vantrel/tavix";
import { api } from "../../src/tavix-api";
import { openPeerSession, peerIsBuilt, startPeer, type PeerSession, type RunningPeer } from "./peerHarness";
import { ADMIN } from "../session/support";

/** The handler error code of the protocol: the endpoint refused the call. */
const HANDLER_ERROR = 15;

interface Labelled {
  readonly "0": number;
  readonly "1": { decode(): string };
}

function idLabels(rows: Iterable<Labelled>): [number, string][] {
  return Array.from(rows, (row) => [row["0"], row["1"].decode()]);
}

async function refusal(call: () => Promise<unknown>): Promise<TavixRemoteError> {
  const failure = await call().then(
    () => new Error("the call succeeded"),
    (error: unknown) => error,
  );
  expect(failure).toBeInstanceOf(TavixRemoteError);
  return failure as TavixRemoteError;
}

async function rowsOf<TPage extends { rows: Iterable<TRow> }, TRow>(opened: {
  initial: TPage;
  stream: AsyncIterable<Iterable<TRow>>;
}): Promise<TRow[]> {
  const rows = Array.from(opened.initial.rows);
  for await (const batch of opened.stream) rows.push(...batch);
  return rows;
}

describe.skipIf(!peerIsBuilt())("the peer's lookups over a real socket", () => {
  let peer: RunningPeer;
  let session: PeerSession;

  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer.stop();
  });
  beforeEach(async () => {
    await peer.control("reset");
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
  });
  afterEach(() => {
    session.socket.close();
  });

  it("finds the municipalities with accents and apostrophes, with province and region", async () => {
    const rows = Array.from(await api.general.get_comuni(), (row) => [
      row["1"].decode(),
      row["2"].decode(),
      row["3"].decode(),
    ]);
    expect(rows.length).toBeGreaterThan(100);
    expect(rows).toContainEqual(["Forlì", "FC", "Emilia-Romagna"]);
    expect(rows).toContainEqual(["Cantù", "CO", "Lombardia"]);
    expect(rows).toContainEqual(["Sant'Agata Bolognese", "BO", "Emilia-Romagna"]);
  });

  it.each([
    ["general::get_ubicazioni", () => api.general.get_ubicazioni(), [1, "Magazzino centrale"]],
    ["general::get_tipi_documento", () => api.general.get_tipi_documento(), [1, "DDT"]],
    ["general::get_metodi_di_pagamento", () => api.general.get_metodi_di_pagamento(), [1, "Bonifico 30 gg"]],
    ["general::get_agenti", () => api.general.get_agenti(), [1, "Mario Rossi"]],
    ["general::get_impianti", () => api.general.get_impianti(), [1, "Linea 1"]],
    [
      "articoli_select::get_categorie_articolo",
      () => api.articoli_select.get_categorie_articolo(),
      [1, "Materia prima"],
    ],
    ["articoli_select::get_linee", () => api.articoli_select.get_linee(), [1, "Linea Vitalità"]],
    ["articoli_select::get_unita_di_misura", () => api.articoli_select.get_unita_di_misura(), [1, "PZ"]],
    [
      "articoli_select::get_categorie_commerciali",
      () => api.articoli_select.get_categorie_commerciali(),
      [1, "Integratori"],
    ],
    [
      "fornitori_select::get_ruoli_referenti",
      () => api.fornitori_select.get_ruoli_referenti(),
      [1, "Titolare"],
    ],
  ] as const)("reads %s", async (_path, read, first) => {
    const rows = idLabels(await read());
    expect(rows[0]).toEqual(first);
    expect(new Set(rows.map(([id]) => id)).size).toBe(rows.length);
  });

  it("reads the classification tree with paths of ancestor ids", async () => {
    const rows = Array.from(await api.articoli_select.get_classificazioni(), (row) => ({
      id: row["0"],
      parent: row["1"],
      label: row["2"].decode(),
      path: row["4"].decode(),
    }));
    const byId = new Map(rows.map((row) => [row.id, row]));
    for (const row of rows) {
      const parent = byId.get(row.parent);
      expect(row.path).toBe(parent === undefined ? "" : `${parent.path}>${String(parent.id)}`);
    }
    expect(rows.filter((row) => row.parent === 0).map((row) => row.label)).toEqual([
      "Materie prime",
      "Imballaggi",
      "Semilavorati",
      "Prodotti finiti",
      "Ricambi e manutenzione",
    ]);
    const multilevel = await api.articoli_select.get_articoli_multilevel();
    expect(multilevel.length).toBe(rows.length);
  });

  it("reads commercial subcategories under existing categories", async () => {
    const categories = new Set(
      idLabels(await api.articoli_select.get_categorie_commerciali()).map(([id]) => id),
    );
    const subcategories = Array.from(await api.articoli_select.get_sottocategorie_commerciali());
    expect(subcategories.length).toBeGreaterThan(categories.size);
    for (const row of subcategories) expect(categories.has(row["1"])).toBe(true);
  });

  it("searches 10,000 articles and lists each one's suppliers", async () => {
    const articles = Array.from(await api.articoli_select.get_articoli_search(), (row) => ({
      id: row["0"],
      code: row["1"].decode(),
      description: row["2"].decode(),
      unit: row["3"],
      cost: row["4"],
    }));
    expect(articles).toHaveLength(10_000);
    expect(new Set(articles.map((a) => a.code)).size).toBe(10_000);
    expect(articles.some((a) => a.description.includes("Perù"))).toBe(true);
    const units = new Set(idLabels(await api.articoli_select.get_unita_di_misura()).map(([id]) => id));
    expect(articles.every((a) => units.has(a.unit) && a.cost > 0)).toBe(true);

    const suppliers = new Map(idLabels(await api.fornitori_select.get_fornitori()));
    const bought = articles.find((a) => a.code.startsWith("VIT"));
    const made = articles.find((a) => a.code.startsWith("PFC"));
    if (bought === undefined || made === undefined) throw new Error("the catalog lacks its families");
    const ofBought = idLabels(await api.articoli_select.get_fornitori_articolo(bought.id));
    expect(ofBought.length).toBeGreaterThan(0);
    for (const [id, name] of ofBought) expect(suppliers.get(id)).toBe(name);
    expect(await api.articoli_select.get_fornitori_articolo(made.id)).toHaveLength(0);

    // The articles of one of those suppliers include the article, with the same code and cost.
    const [supplierId] = ofBought[0] ?? [0];
    const delivered = Array.from(await api.fornitori_select.get_articoli_fornitore(supplierId), (row) => [
      row["0"],
      row["1"].decode(),
      row["3"],
    ]);
    expect(delivered).toContainEqual([bought.id, bought.code, bought.cost]);
  });

  it("reads the customers with their sites and agents", async () => {
    const customers = Array.from(await api.clienti_select.get_clienti(), (row) => ({
      id: row["0"],
      name: row["1"].decode(),
      vat: row["2"].decode(),
    }));
    expect(customers.length).toBeGreaterThan(100);
    expect(customers.every((c) => /^IT\d{11}$/.test(c.vat))).toBe(true);
    const first = customers[0];
    if (first === undefined) throw new Error("no customers");
    const sites = Array.from(await api.clienti_select.get_sedi_cliente(first.id), (row) => row["1"].decode());
    expect(sites[0]).toBe("Sede legale");
    const agents = new Map(idLabels(await api.general.get_agenti()));
    for (const [id, name] of idLabels(await api.clienti_select.get_agenti_cliente(first.id))) {
      expect(agents.get(id)).toBe(name);
    }
  });

  it.each([
    ["an article", () => api.articoli_select.get_fornitori_articolo(10_001), "Articolo 10001 non trovato"],
    ["a supplier", () => api.fornitori_select.get_articoli_fornitore(999), "Fornitore 999 non trovato"],
    ["a customer's sites", () => api.clienti_select.get_sedi_cliente(9_999), "Cliente 9999 non trovato"],
    ["a customer's agents", () => api.clienti_select.get_agenti_cliente(0), "Cliente 0 non trovato"],
  ])("refuses %s that does not exist", async (_name, call, message) => {
    const failure = await refusal(call);
    expect(failure.code).toBe(HANDLER_ERROR);
    expect(failure.message).toBe(message);
  });

  it("saves a location that the registry, the lookup and a second session then read", async () => {
    const events = await api.events.invalidations();
    const iterator = events.stream[Symbol.asyncIterator]();
    const next = iterator.next();
    await api.settings_anagrafiche.save_simple_registry(
      { variant: "Locations" },
      { variant: "None" },
      "Magazzino materie prime",
    );
    const event = await next;
    if (event.done === true) throw new Error("the invalidation stream ended");
    expect(Array.from(event.value.domains, (d) => d.decode())).toEqual(["anagrafiche", "select-data"]);
    await events.stream.cancel();

    const table = await rowsOf(
      await api.settings_anagrafiche.get_simple_registry_table(
        { order_by: 0 },
        { variant: "Locations" },
        "materie",
      ),
    );
    expect(table.map((row) => [row.row_id, row.value.value])).toEqual([
      [4, "Materie prime"],
      [7, "Magazzino materie prime"],
    ]);

    await api.settings_anagrafiche.save_simple_registry(
      { variant: "Locations" },
      { variant: "Some", value: 7 },
      "Magazzino materie prime e imballi",
    );
    const entry = await api.settings_anagrafiche.get_simple_registry_entry({ variant: "Locations" }, 7);
    expect(entry.value.decode()).toBe("Magazzino materie prime e imballi");

    session.socket.close();
    session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    expect(idLabels(await api.general.get_ubicazioni())).toEqual([
      [1, "Magazzino centrale"],
      [2, "Reparto produzione"],
      [3, "Spedizioni"],
      [4, "Materie prime"],
      [5, "Quarantena"],
      [6, "Reparto confezionamento"],
      [7, "Magazzino materie prime e imballi"],
    ]);
  });

  it("saves a municipality that the municipality lookup then lists", async () => {
    await api.settings_anagrafiche.save_municipality({
      id: { variant: "None" },
      istat: 40_005,
      prefisso: 543,
      nazione: 100,
      editable: true,
      comune: "Bertinoro",
      provincia: "FC",
      regione: "Emilia-Romagna",
      cap: "47032",
      cod_fisco: "",
      provincia_e: "",
    });
    const rows = Array.from(await api.general.get_comuni(), (row) => [
      row["0"],
      row["1"].decode(),
      row["2"].decode(),
    ]);
    expect(rows[rows.length - 1]).toEqual([144, "Bertinoro", "FC"]);
    const found = await rowsOf(
      await api.settings_anagrafiche.get_municipalities_table({ order_by: 0 }, "47032"),
    );
    expect(found.map((row) => [row.row_id, row.row_editable, row.name.value])).toEqual([
      [144, true, "Bertinoro"],
    ]);
    const locked = await refusal(() => api.settings_anagrafiche.delete_municipality(5));
    expect(locked.message).toBe("Il comune Forlì non è modificabile");
  });

  it("adds a classification under a node, with its path", async () => {
    await api.settings_anagrafiche.insert_tree_registry({ variant: "ArticleClassifications" }, 2, "Enzimi");
    const rows = Array.from(await api.articoli_select.get_classificazioni());
    const added = rows[rows.length - 1];
    expect(added?.["2"].decode()).toBe("Enzimi");
    expect(added?.["4"].decode()).toBe(">1>2");
    const node = await api.settings_anagrafiche.get_tree_registry_node(
      { variant: "ArticleClassifications" },
      added?.["0"] ?? 0,
    );
    expect(node.full_path.decode()).toBe("Materie prime / Principi attivi / Enzimi");
  });

  it("keeps nothing of a save that failed or was blank", async () => {
    await peer.control("fail", {
      path: "settings_anagrafiche::save_simple_registry",
      code: HANDLER_ERROR,
      message: "Salvataggio non riuscito",
    });
    const failed = await refusal(() =>
      api.settings_anagrafiche.save_simple_registry(
        { variant: "ArticleLines" },
        { variant: "None" },
        "Linea Casa",
      ),
    );
    expect(failed.message).toBe("Salvataggio non riuscito");
    const blank = await refusal(() =>
      api.settings_anagrafiche.save_simple_registry({ variant: "ArticleLines" }, { variant: "None" }, "  "),
    );
    expect(blank.message).toBe("Il valore non può essere vuoto");
    expect(await api.articoli_select.get_linee()).toHaveLength(6);
  });

  it("forgets saved entries when the peer is reset", async () => {
    await api.settings_anagrafiche.save_simple_registry(
      { variant: "ArticleLines" },
      { variant: "None" },
      "Linea Casa",
    );
    expect(await api.articoli_select.get_linee()).toHaveLength(7);
    await peer.control("reset");
    expect(await api.articoli_select.get_linee()).toHaveLength(6);
  });
});
