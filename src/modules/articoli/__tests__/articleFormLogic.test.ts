import { describe, expect, it } from "vitest";
import { setQuantityPrecision } from "../../../numbers/quantity";
import type { ArticleSearchRow } from "../../../classification";
import type { ArticleForm } from "../../../tavix-api/types";
import {
  articleFormTabs,
  billCost,
  maximumDiscount,
  parseQualityPairs,
  qualityPairsText,
  vatFactor,
  withoutTrailingLines,
  withTrailingLines,
  emptyBillLine,
} from "../articleFormLogic";
import { emptyArticle, loadArticle, saveArticle, type Bill, type BillLine } from "../articleFormValue";
import { formatMoney } from "../../../numbers/number-format";

setQuantityPrecision(3, 2);

const some = (value: number) => ({ variant: "Some", value }) as const;
const none = { variant: "None" } as const;

const storedRecord: ArticleForm = {
  code: "CRM00001",
  ean_code: "8001234567890",
  description: "Crema viso idratante 50 ml",
  extended_description: "Crema",
  notes: "Nota",
  commercial_name: "Idra",
  quality_control_parameters: '[["pH","5,5"]]',
  image: "img",
  bills_of_materials: [
    {
      id: some(3),
      description: "Standard",
      ingredients: [
        { id: some(10), article_id: 41, unit_of_measure_id: 2, quantity: 50n },
        { id: none, article_id: 42, unit_of_measure_id: 1, quantity: 1000n },
      ],
    },
  ],
  minimum_stock: 1n,
  minimum_order_quantity: 2n,
  target_quantity: 3n,
  height: 4n,
  width: 5n,
  depth: 6n,
  blister_net_weight: 7n,
  blister_gross_weight: 8n,
  bottle_size: 9n,
  taxable_list_price: 100,
  minimum_taxable_sale_price: 80,
  minimum_taxable_transfer_price: 70,
  minimum_promotional_taxable_transfer_price: 60,
  id: some(7),
  article_category_id: some(2),
  article_line_id: none,
  ordering_supplier_id: some(5),
  unit_of_measure_id: 1,
  classification_id: 12,
  commercial_category_id: 3,
  commercial_subcategory_id: 4,
  reorder_days: 15,
  packages_per_pallet: 10n,
  pieces_per_blister: 11n,
  quality_control_type: 2,
  private_label: true,
  hidden_boms_in_production: false,
  intended_for_sale: true,
};

describe("the article form value", () => {
  it.each([
    ["a stored article", storedRecord],
    ["a new article", { ...saveArticle({ ...emptyArticle(), classificazione: 1 }) }],
  ] as const)("comes back from save as it was loaded: %s", (_name, record) => {
    expect(saveArticle(loadArticle(record))).toEqual(record);
  });

  it.each([
    ["id", storedRecord, (v: ReturnType<typeof loadArticle>) => v.id, 7],
    ["a category", storedRecord, (v: ReturnType<typeof loadArticle>) => v.id_categoria_articolo, 2],
    ["no line", storedRecord, (v: ReturnType<typeof loadArticle>) => v.id_linea_articolo, null],
    ["the ordering supplier", storedRecord, (v: ReturnType<typeof loadArticle>) => v.id_fornitore_ordini, 5],
    [
      "a stored bill line",
      storedRecord,
      (v: ReturnType<typeof loadArticle>) => v.distinte_base[0]?.articoli[0]?.id,
      10,
    ],
    [
      "a new bill line",
      storedRecord,
      (v: ReturnType<typeof loadArticle>) => v.distinte_base[0]?.articoli[1]?.id,
      null,
    ],
  ] as const)("loads %s through its option", (_name, record, read, expected) => {
    expect(read(loadArticle(record))).toBe(expected);
  });

  it("saves the optional ids as options and drops the lines without an article", () => {
    const value = loadArticle(storedRecord);
    value.id = null;
    value.id_linea_articolo = 9;
    value.distinte_base[0]?.articoli.push({
      id: null,
      id_articolo: null,
      id_unita_di_misura: -1,
      qta: 3000n,
    });
    const saved = saveArticle(value);
    expect(saved.id).toEqual(none);
    expect(saved.article_line_id).toEqual(some(9));
    expect(saved.bills_of_materials[0]?.ingredients.map((line) => line.article_id)).toEqual([41, 42]);
  });

  it("starts a new article empty, with no classification and no bills", () => {
    expect(emptyArticle()).toMatchObject({
      id: null,
      codice: "",
      parametri_controllo_qualita: "[]",
      scorta_minima: 0n,
      listino_imponibile: 0,
      classificazione: null,
      unita_di_misura: 0,
      tipo_controllo_qualita: 0,
      private_label: false,
      distinte_base: [],
    });
  });
});

describe("prices", () => {
  it.each([
    // list, minimum, VAT, list with VAT, minimum with VAT, discount
    [100, 80, 22, "€ 122,00", "€ 97,60", "20,00 %"],
    [0, 0, 22, "€ 0,00", "€ 0,00", "0,00 %"],
    [50, 50, null, "€ 50,00", "€ 50,00", "0,00 %"],
    [1234.5, 617.25, 10, "€ 1.357,95", "€ 678,98", "50,00 %"],
  ] as const)("list %d, minimum %d, VAT %s", (list, minimum, vat, listed, minimumShown, discount) => {
    expect(formatMoney(list * vatFactor(vat))).toBe(listed);
    expect(formatMoney(minimum * vatFactor(vat))).toBe(minimumShown);
    expect(maximumDiscount(list, minimum)).toBe(discount);
  });
});

const rows = new Map<number, ArticleSearchRow>([
  [1, { 0: 1, 1: "GLI00001", 2: "Glicerina", 3: 2, 4: 2.5 }],
  [2, { 0: 2, 1: "FLA00001", 2: "Flacone", 3: 1, 4: 0.4 }],
]);
const line = (id_articolo: number | null, qta: bigint): BillLine => ({
  id: null,
  id_articolo,
  id_unita_di_misura: -1,
  qta,
});
const bill = (...articoli: BillLine[]): Bill => ({ id: null, descrizione: "D", articoli });

describe("bill cost", () => {
  it.each([
    ["2.5 × 4 and a line without article", bill(line(1, 4000n), line(null, 3000n)), "€ 10,00"],
    ["an unknown article costs nothing", bill(line(99, 4000n)), "€ 0,00"],
    ["two lines", bill(line(1, 1000n), line(2, 10_000n)), "€ 6,50"],
    ["no lines", bill(), "€ 0,00"],
  ] as const)("%s", (_name, shown, expected) => {
    expect(formatMoney(billCost(rows, shown))).toBe(expected);
  });
});

describe("trailing lines of the bills", () => {
  const empty = emptyBillLine;
  it.each([
    ["a bill without lines gets one", [bill()], [[empty()]]],
    ["a last line with an article gets a successor", [bill(line(1, 0n))], [[line(1, 0n), empty()]]],
    ["a last line with a quantity gets a successor", [bill(line(null, 5n))], [[line(null, 5n), empty()]]],
    ["an empty last line is enough", [bill(line(1, 1n), empty())], [[line(1, 1n), empty()]]],
    ["every bill at once", [bill(), bill(line(2, 1n))], [[empty()], [line(2, 1n), empty()]]],
  ] as const)("%s", (_name, bills, expected) => {
    const next = withTrailingLines(bills as readonly Bill[], empty);
    expect(next.map((entry) => entry.articoli)).toEqual(expected);
    expect(withoutTrailingLines(next).map((entry) => entry.articoli.length)).toEqual(
      bills.map((entry) => entry.articoli.filter((l) => l.id_articolo !== null || l.qta !== 0n).length),
    );
  });

  it("answers the same list when nothing is missing, so the pass settles", () => {
    const settled = [bill(line(1, 1n), emptyBillLine())];
    expect(withTrailingLines(settled, emptyBillLine)).toBe(settled);
  });
});

describe("quality-control parameters", () => {
  it.each([
    [
      "pairs of texts",
      '[["pH","5,5"],["Viscosità","3000 cP"]]',
      [
        ["pH", "5,5"],
        ["Viscosità", "3000 cP"],
      ],
    ],
    ["a pair of numbers and a plain text are left out", '[["pH","5,5"],[1,2],"testo"]', [["pH", "5,5"]]],
    ["longer arrays keep their first two texts", '[["a","b","c"]]', [["a", "b"]]],
    ["not an array", '{"a":1}', []],
    ["not JSON", '[["pH"', undefined],
    ["empty text", "", undefined],
  ] as const)("%s", (_name, text, expected) => {
    expect(parseQualityPairs(text)).toEqual(expected);
  });

  it("writes the pairs back as a JSON array", () => {
    expect(qualityPairsText([["pH", "5,5"]])).toBe('[["pH","5,5"]]');
    expect(qualityPairsText([])).toBe("[]");
  });
});

describe("form tabs", () => {
  const flags = (view: boolean, edit: boolean) => ({
    VISUALIZZAZIONE_DISTINTA_BASE: view,
    MODIFICA_DISTINTA_BASE: edit,
  });
  it.each([
    ["insert", flags(true, true), [0, 1, 2, 3, 4, 5]],
    ["update", flags(true, false), [0, 1, 2, 3, 4, 5, 6]],
    ["view", flags(false, true), [0, 1, 2, 3, 4, 5, 6]],
    ["update", flags(false, false), [0, 2, 3, 4, 5, 6]],
    ["insert", flags(false, false), [0, 2, 3, 4, 5]],
  ] as const)("%s with %o shows the tabs at positions %o", (kind, p, positions) => {
    const tabs = articleFormTabs(kind, p);
    expect(tabs).toHaveLength(7);
    expect(tabs.flatMap((label, index) => (label === null ? [] : [index]))).toEqual(positions);
    expect(tabs[2]).toBe("Imballaggi");
  });
});
