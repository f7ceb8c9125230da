import { describe, expect, it } from "vitest";
import { codeFilter, validCodeFilter } from "../Clienti";
import {
  categoryRows,
  enabledEntries,
  rebuildCategories,
  refreshCategories,
  shownCategoriesOf,
  type Catalogue,
} from "../CustomerCategories";
import { emptyCustomer, hasAgent, saveCustomer, type CustomerFormValue } from "../customerFormValue";
import { validCustomerCode } from "../FormCliente";

const filled = (): CustomerFormValue => ({
  ...emptyCustomer(),
  ragione_sociale: "Cliente",
  sede: 1,
  gruppo: 2,
  classificazione: 3,
  codice: 1001,
  id_metodo_di_pagamento: 1,
  porto: 1,
  premi: [
    { id: null, data_inizio: 1, data_fine: 2, importo_minimo: 0, premio: 1 },
    { id: null, data_inizio: 1, data_fine: null, importo_minimo: 0, premio: 1 },
  ],
  listing: [
    { id: null, data_inizio: 1, data_fine: 2, importo: 5, cadenza_erogazione: 4 },
    { id: null, data_inizio: 1, data_fine: 2, importo: 5, cadenza_erogazione: null },
  ],
  agenti: [
    { id: 4, id_agente: 1 },
    { id: null, id_agente: null },
  ],
  sedi: [
    {
      id: null,
      descrizione: "A",
      comune: 1,
      cap: "",
      indirizzo: "",
      iban: "",
      banca: "",
      abi: "",
      cad: "",
      codice: 1,
    },
    {
      id: null,
      descrizione: "B",
      comune: null,
      cap: "",
      indirizzo: "",
      iban: "",
      banca: "",
      abi: "",
      cad: "",
      codice: 2,
    },
    {
      id: null,
      descrizione: "C",
      comune: 1,
      cap: "",
      indirizzo: "",
      iban: "",
      banca: "",
      abi: "",
      cad: "",
      codice: null,
    },
  ],
  scontistiche: [
    {
      discount_1: 1,
      discount_2: 2,
      discount_3: 3,
      id: { variant: "Some", value: 8 },
      start_date: 0,
      end_date: 0,
    },
  ],
  categorie_trattate: [[5, 1, 2, 3, 4]],
});

describe("the customer record", () => {
  it("drops incomplete rows and sends discounts as loaded", () => {
    const saved = saveCustomer(filled());
    if (saved === null) throw new Error("the record was not converted");
    const [customer, discounts] = saved;
    expect(customer.prizes).toHaveLength(1);
    expect(customer.listings.map((l) => l.payment_frequency)).toEqual([4]);
    expect(customer.agents).toEqual([{ id: { variant: "Some", value: 4 }, agent_id: 1 }]);
    expect(customer.locations.map((l) => l.description)).toEqual(["A"]);
    expect(customer.discounts).toEqual(filled().scontistiche);
    expect(discounts).toEqual([
      { subcategory_id: 5, discount_1: 1, discount_2: 2, discount_3: 3, agent_commission: 4 },
    ]);
  });

  it.each(["sede", "gruppo", "classificazione", "codice", "id_metodo_di_pagamento", "porto"] as const)(
    "is not sent without %s",
    (field) => expect(saveCustomer({ ...filled(), [field]: null })).toBeNull(),
  );

  it("needs an agent", () => {
    expect(hasAgent(filled())).toBe(true);
    expect(hasAgent({ ...filled(), agenti: [{ id: null, id_agente: null }] })).toBe(false);
  });

  it.each<[number | null, boolean]>([
    [12, true],
    [0, true],
    [4_294_967_295, true],
    [-1, false],
    [1.5, false],
    [4_294_967_296, false],
  ])("filters the list by code %s: %s", (value, valid) => {
    expect(validCodeFilter(value)).toBe(valid);
    expect(codeFilter(value)).toEqual(valid ? { variant: "Some", value } : { variant: "None" });
  });
  it("sends no code filter when empty", () => expect(codeFilter(null)).toEqual({ variant: "None" }));

  it.each<[number | null, boolean]>([
    [1001, true],
    [-2_147_483_648, true],
    [2_147_483_648, false],
    [10.5, false],
    [null, false],
  ])("takes %s as a customer code: %s", (value, valid) => expect(validCustomerCode(value)).toBe(valid));
});

describe("the categories tab", () => {
  const catalogue: Catalogue = {
    categories: [
      [1, "Integratori"],
      [2, "Cosmesi"],
    ],
    subcategories: [
      { id: 10, categoryId: 1, name: "Vitamine", defaults: [5, 0, 0, 3] },
      { id: 11, categoryId: 1, name: "Tono", defaults: [0, 0, 0, 2] },
      { id: 20, categoryId: 2, name: "Viso", defaults: [1, 1, 1, 1] },
    ],
  };
  it("enables the loaded subcategories, defaults the others and opens their categories", () => {
    const state = rebuildCategories([[11, 9, 8, 7, 6]], catalogue);
    expect(state.entries.get(11)).toEqual([true, 9, 8, 7, 6]);
    expect(state.entries.get(10)).toEqual([false, 5, 0, 0, 3]);
    expect([...state.open]).toEqual([1]);
    expect(enabledEntries(state.entries)).toEqual([[11, 9, 8, 7, 6]]);
  });
  it("opens nothing for a new customer", () => {
    const state = rebuildCategories([], catalogue);
    expect(state.open.size).toBe(0);
    expect(enabledEntries(state.entries)).toEqual([]);
  });

  // Subcategory 11 loaded (its category open), then category 2 opened by hand and 2's subcategory enabled.
  const loaded = rebuildCategories([[11, 9, 8, 7, 6]], catalogue);
  const opened = {
    entries: new Map(loaded.entries).set(20, [true, 1, 1, 1, 1]),
    open: new Set([...loaded.open, 2]),
  };
  const closedAgain = { ...opened, open: new Set([2]) };
  it.each([
    ["an edit lists every category with every subcategory", loaded, false, [1, 2], [10, 11]],
    ["a view lists the open categories with their enabled subcategories", loaded, true, [1], [11]],
    ["a category opened in view joins the list", opened, true, [1, 2], [11]],
    ["a category closed in view leaves the list", closedAgain, true, [2], [11]],
  ])("%s", (_, state, view, categories, firstRows) => {
    expect(shownCategoriesOf(catalogue, state, view).map(([id]) => id)).toEqual(categories);
    expect(categoryRows(catalogue, state, 1, view).map((row) => row.sub.id)).toEqual(firstRows);
  });

  it("keeps the user's entries and open categories over a catalogue read again", () => {
    // 11 disabled after its values were edited, 20 enabled; the catalogue drops 10 and adds 30.
    const edited = {
      entries: new Map(opened.entries).set(11, [false, 4, 4, 4, 4]),
      open: opened.open,
    };
    const again: Catalogue = {
      categories: catalogue.categories,
      subcategories: [
        { id: 11, categoryId: 1, name: "Tono", defaults: [0, 0, 0, 2] },
        { id: 20, categoryId: 2, name: "Viso", defaults: [1, 1, 1, 1] },
        { id: 30, categoryId: 2, name: "Corpo", defaults: [2, 0, 0, 1] },
      ],
    };
    const state = refreshCategories(edited, again);
    expect([...state.entries]).toEqual([
      [11, [false, 4, 4, 4, 4]],
      [20, [true, 1, 1, 1, 1]],
      [30, [false, 2, 0, 0, 1]],
    ]);
    expect([...state.open]).toEqual([1, 2]);
    expect(enabledEntries(state.entries)).toEqual([[20, 1, 1, 1, 1]]);
  });
});
