import { describe, expect, it } from "vitest";
import { nextCheckboxValue, type CheckboxValue } from "@vantrel/plinthkit";
import { formatMoney } from "../../../numbers/number-format";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { toOption } from "../../../tavix/wire";
import { orderSortCodes } from "../orderLists";
import { emptyOrder, lineTotal, saveOrder, type OrderFormValue } from "../orderFormValue";
import { receivedArticleSortCodes, orderNumberFilter } from "../receiptLists";
import {
  emptyReceipt,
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
