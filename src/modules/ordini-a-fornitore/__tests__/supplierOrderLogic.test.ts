import { describe, expect, it } from "vitest";
import { nextCheckboxValue, type CheckboxValue } from "@vantrel/plinthkit";
import { formatMoney } from "../../../numbers/number-format";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { toOption } from "../../../tavix/wire";
import { orderSortCodes } from "../orderLists";
import {
  emptyOrder,
  lineTotal,
  saveOrder,
  withListedCost,
  type OrderFormValue,
  type OrderLine,
} from "../orderFormValue";
import { receivedArticleSortCodes, orderNumberFilter } from "../receiptLists";
import {
  emptyReceipt,
  followSupplierLines,
  saveReceipt,
  tickLine,
  type ReceiptFormValue,
  type ReceiptLine,
} from "../receiptFormValue";
import { tabAfterPermissions, tabLabels } from "../sectionTabs";

setQuantityPrecision(3, 2);

const DATE = (2026 << 9) | (12 << 5) | 16;

describe("the section's tabs", () => {
  it.each([
    // selected, orders flag, receipts flag, shown
    [0, false, true, 3],
    [2, false, true, 3],
    [3, true, false, 0],
    [4, true, false, 0],
    [4, true, true, 4],
    [1, false, false, 1],
  ])("tab %i with orders %s and receipts %s shows %i", (selected, orders, receipts, shown) => {
    expect(tabAfterPermissions(selected, { orders, receipts })).toBe(shown);
  });

  it("keeps a missing tab's position, hidden", () => {
    expect(tabLabels({ orders: false, receipts: true })).toEqual([
      null,
      null,
      null,
      "Carichi",
      "Articoli caricati",
    ]);
  });
});

describe("the lists' filters and sort codes", () => {
  it("moves the fulfilled filter from off through all and on back to off", () => {
    const seen: CheckboxValue[] = [];
    let value: CheckboxValue = false;
    for (let i = 0; i < 3; i++) seen.push((value = nextCheckboxValue(value, true)));
    expect(seen.map((v) => toOption(v))).toEqual([
      { variant: "None" },
      { variant: "Some", value: true },
      { variant: "Some", value: false },
    ]);
  });

  it.each([
    [receivedArticleSortCodes, "costo_totale", "descending", 22],
    [receivedArticleSortCodes, "costo_totale", "ascending", 21],
    [orderSortCodes, "evaso", "descending", 20],
    [orderSortCodes, "buttons", "descending", 0],
  ] as const)("sorts %#: %s %s as %i", (codes, key, direction, code) => {
    expect(codes.orderFor(key, direction)).toBe(code);
  });

  it("sends no order number while the field is empty", () => {
    expect(orderNumberFilter(null)).toEqual({ variant: "None" });
    expect(orderNumberFilter(12)).toEqual({ variant: "Some", value: 12 });
  });
});

describe("the order's record", () => {
  const filled = (): OrderFormValue => ({
    ...emptyOrder(),
    id: 4,
    supplier_id: 9,
    order_date: DATE,
    articles: [
      { id: 1, article_id: 7, quantity: 2_500n, taxable_unit_cost: 4 },
      { id: null, article_id: null, quantity: 3_000n, taxable_unit_cost: 1 },
    ],
  });

  it("totals a line as its quantity times its cost", () => {
    expect(formatMoney(lineTotal({ id: null, article_id: 1, quantity: 2_500n, taxable_unit_cost: 4 }))).toBe(
      "€ 10,00",
    );
  });

  it("sends missing dates as 0 and leaves out the lines without an article", () => {
    expect(saveOrder(filled())).toEqual({
      id: { variant: "Some", value: 4 },
      supplier_id: 9,
      order_date: DATE,
      confirmation_date: 0,
      expected_delivery_date: 0,
      articles: [
        { id: { variant: "Some", value: 1 }, article_id: 7, quantity: 2_500n, taxable_unit_cost: 4 },
      ],
    });
  });

  it.each<[string, { costoUnitario: number } | null, number]>([
    ["an article of the supplier's list takes its cost", { costoUnitario: 3.75 }, 3.75],
    ["an article off the list keeps the typed cost", null, 1.5],
  ])("%s", (_case, listed, cost) => {
    const typed: OrderLine = { id: null, article_id: 7, quantity: 1_000n, taxable_unit_cost: 1.5 };
    expect(withListedCost(typed, listed)).toEqual({ ...typed, taxable_unit_cost: cost });
  });

  it.each<[string, (v: OrderFormValue) => void]>([
    ["no supplier", (v) => (v.supplier_id = null)],
    ["no order date", (v) => (v.order_date = null)],
  ])("sends nothing with %s", (_case, change) => {
    const value = filled();
    change(value);
    expect(saveOrder(value)).toBeNull();
  });
});

describe("the receipt's record", () => {
  const line = (over: Partial<ReceiptLine> = {}): ReceiptLine => ({
    received_quantity: 0n,
    remaining_quantity: 5_000n,
    taxable_unit_cost: 2,
    code: "VIT00001",
    description: "",
    order_detail_id: 3,
    fulfilled: false,
    ...over,
  });
  const header = (): ReceiptFormValue => ({
    ...emptyReceipt(),
    supplier_id: 1,
    location_id: 2,
    document_type_id: 1,
    document_date: DATE,
    arrival_date: DATE,
  });

  it("takes what is expected when ticked and keeps it when cleared", () => {
    const ticked = tickLine(line(), true);
    expect(ticked).toMatchObject({ fulfilled: true, received_quantity: 5_000n });
    expect(tickLine(ticked, false)).toMatchObject({ fulfilled: false, received_quantity: 5_000n });
  });

  it("sends every line, those that received nothing too", () => {
    const lines = [line({ received_quantity: 3_000n }), line({ order_detail_id: 4 })];
    expect(saveReceipt(header(), lines)?.articles).toHaveLength(2);
  });

  it.each<keyof ReceiptFormValue>([
    "supplier_id",
    "location_id",
    "document_type_id",
    "document_date",
    "arrival_date",
  ])("sends nothing without %s", (field) => {
    expect(saveReceipt({ ...header(), [field]: null }, [line()])).toBeNull();
  });
});

describe("the lines of a new receipt", () => {
  const deferred = () => {
    let settle!: { resolve: (lines: ReceiptLine[]) => void; reject: (error: unknown) => void };
    const promise = new Promise<ReceiptLine[]>((resolve, reject) => (settle = { resolve, reject }));
    return { promise, ...settle };
  };
  const lineOf = (order_detail_id: number): ReceiptLine => ({
    received_quantity: 0n,
    remaining_quantity: 1_000n,
    taxable_unit_cost: 1,
    code: `L${order_detail_id}`,
    description: "",
    order_detail_id,
    fulfilled: false,
  });
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

  /** Chooses suppliers 1 then 2, answers them in `order`, and gives what the lines became. */
  async function race(
    answers: Record<1 | 2, "lines" | "failure">,
    order: readonly (1 | 2)[],
  ): Promise<{ shown: ReceiptLine[][]; failures: unknown[] }> {
    const pending = { 1: deferred(), 2: deferred() };
    const shown: ReceiptLine[][] = [];
    const failures: unknown[] = [];
    const choose = followSupplierLines(
      (supplier) => pending[supplier as 1 | 2].promise,
      (lines) => shown.push(lines),
      (error) => failures.push(error),
    );
    choose(1);
    choose(2);
    for (const supplier of order) {
      if (answers[supplier] === "lines") pending[supplier].resolve([lineOf(supplier * 10)]);
      else pending[supplier].reject(new Error(`supplier ${supplier}`));
      await settled();
    }
    return { shown, failures };
  }

  it.each<[string, Record<1 | 2, "lines" | "failure">, (1 | 2)[], number[][], number]>([
    ["the later choice answered first", { 1: "lines", 2: "lines" }, [2, 1], [[20]], 0],
    ["the earlier choice answered last", { 1: "lines", 2: "lines" }, [1, 2], [[20]], 0],
    ["an earlier failure after the later lines", { 1: "failure", 2: "lines" }, [2, 1], [[20]], 0],
    ["the later choice failing", { 1: "lines", 2: "failure" }, [1, 2], [[]], 1],
  ])("shows only the latest supplier's lines: %s", async (_case, answers, order, lines, failures) => {
    const result = await race(answers, order);
    expect(result.shown.map((list) => list.map((line) => line.order_detail_id))).toEqual(lines);
    expect(result.failures).toHaveLength(failures);
  });

  it("empties the lines without a supplier, and drops the answer of the supplier before", async () => {
    const pending = deferred();
    const shown: ReceiptLine[][] = [];
    const choose = followSupplierLines(
      () => pending.promise,
      (lines) => shown.push(lines),
      () => undefined,
    );
    choose(1);
    choose(null);
    pending.resolve([lineOf(10)]);
    await settled();
    expect(shown).toEqual([[]]);
  });
});
