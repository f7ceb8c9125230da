import { beforeEach, describe, expect, it } from "vitest";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { orderStatusLabel } from "../orderStatus";
import { visibleTab } from "../OrdiniDaCliente";
import {
  changedDefaults,
  commissionsDiffer,
  emptyLine,
  emptyOrder,
  linePrice,
  orderToWire,
  totalPieces,
  unitPrice,
  withGift,
  type ArticleOption,
  type OrderFormValue,
  type OrderLine,
} from "../orderFormValue";

const line = (over: Partial<OrderLine> = {}): OrderLine => ({
  ...emptyLine(),
  id_articolo: 5,
  qta: 2000n,
  id_iva: 9,
  listino: 100,
  sconto1: 10,
  sconto2: 10,
  sconto3: 10,
  provvigione_agente: 3,
  ...over,
});

const order = (over: Partial<OrderFormValue> = {}): OrderFormValue => ({
  ...emptyOrder(),
  id_cliente: 1,
  id_sede: 2,
  id_agente: 3,
  data_ordine: 4,
  id_metodo_di_pagamento: 5,
  tipo_trasporto: 6,
  articoli: [line(), emptyLine()],
  ...over,
});

const option = (over: Partial<ArticleOption> = {}): ArticleOption => ({
  article_id: 5,
  code: "A",
  description: "Articolo",
  taxable_list_price: 100,
  agent_commission: 3,
  discount_1: 0,
  discount_2: 0,
  discount_3: 0,
  pieces_per_blister: 12_000n,
  ...over,
});

describe("a customer order's lines", () => {
  beforeEach(() => setQuantityPrecision(3, 2));

  it("price the three cascaded discounts, and none while a term is missing", () => {
    expect(unitPrice(line())).toBeCloseTo(72.9, 10);
    expect(linePrice(line())).toBeCloseTo(145.8, 10);
    expect(unitPrice(line({ sconto2: null }))).toBeNull();
    expect(linePrice(line({ qta: null }))).toBeNull();
  });

  it("count the pieces exactly, rounding half to even", () => {
    setQuantityPrecision(3, 3);
    const cases: [bigint | null, bigint | null, bigint][] = [
      [3000n, 12_000n, 36_000n], // 3 blisters of 12
      [500n, 333n, 166n], // 0.5 x 0.333 = 0.1665
      [null, 12_000n, 0n],
      [3000n, null, 0n], // not an option
    ];
    for (const [qta, pieces, expected] of cases) expect(totalPieces(qta, pieces)).toBe(expected);
  });

  it("keep one gift flag at a time", () => {
    const both = withGift(withGift(line(), "omaggio_con_rivalsa", true), "omaggio_senza_rivalsa", true);
    expect([both.omaggio_con_rivalsa, both.omaggio_senza_rivalsa]).toEqual([0, 1]);
    const off = withGift(both, "omaggio_senza_rivalsa", false);
    expect([off.omaggio_con_rivalsa, off.omaggio_senza_rivalsa]).toEqual([0, 0]);
  });

  it("show the commission column when some line's commission is not its article's", () => {
    expect(commissionsDiffer([line(), emptyLine()], [option()])).toBe(false);
    expect(commissionsDiffer([line({ provvigione_agente: 5 })], [option()])).toBe(true);
    // The trailing row and lines of articles that are no option count for nothing.
    expect(commissionsDiffer([line({ id_articolo: 77, provvigione_agente: 9 })], [option()])).toBe(false);
  });
});

describe("a customer order as the insert and update take it", () => {
  it("gives every line the current VAT rate and leaves out the trailing row", () => {
    const wire = orderToWire(order({ articoli: [line({ id_iva: 4 }), line({ id: 8 }), emptyLine()] }), 22);
    expect(wire?.articles.map((a) => a.vat_id)).toEqual([22, 22]);
    expect(wire?.articles.map((a) => a.id)).toEqual([{ variant: "None" }, { variant: "Some", value: 8 }]);
    expect(wire?.expected_delivery_date).toBe(0);
  });

  it("is refused while a required field or a line's term is missing", () => {
    const cases: [string, Partial<OrderFormValue>][] = [
      ["customer", { id_cliente: null }],
      ["site", { id_sede: null }],
      ["agent", { id_agente: null }],
      ["payment", { id_metodo_di_pagamento: null }],
      ["transport", { tipo_trasporto: null }],
      ["date", { data_ordine: null }],
      ["cash discount", { sconto_cassa: null }],
      ["line article", { articoli: [line({ id_articolo: null })] }],
      ["line quantity", { articoli: [line({ qta: null })] }],
      ["line commission", { articoli: [line({ provvigione_agente: null })] }],
      ["line discount", { articoli: [line({ sconto3: null })] }],
    ];
    for (const [name, change] of cases) expect(orderToWire(order(change), 1), name).toBeNull();
  });

  it("reloads defaults only when a field differs", () => {
    const current = order({ sconto_cassa: 2 });
    expect(changedDefaults(current, { sconto_cassa: 2, id_agente: 3 })).toBeNull();
    expect(changedDefaults(current, { sconto_cassa: 4 })?.sconto_cassa).toBe(4);
  });
});

describe("the order section", () => {
  it("labels the seven statuses from 0 and none outside them", () => {
    const cases: [number, string][] = [
      [0, "Non convalidato"],
      [3, "In lavorazione"],
      [6, "Evaso"],
      [7, ""],
      [-1, ""],
    ];
    for (const [status, label] of cases) expect(orderStatusLabel(status)).toBe(label);
  });

  it("moves to the tabs the user may see", () => {
    const cases: [number, boolean, boolean, number][] = [
      [0, false, true, 2],
      [1, false, true, 2],
      [3, true, false, 0],
      [3, true, true, 3],
      [1, false, false, 1],
    ];
    for (const [tab, orders, shipments, expected] of cases)
      expect(visibleTab(tab, orders, shipments)).toBe(expected);
  });
});
