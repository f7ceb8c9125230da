import { describe, expect, it } from "vitest";
import {
  shipmentToWire,
  toggledQuantity,
  type ShipmentHeader,
  type ShipmentLine,
} from "../FormScaricoOrdineDaCliente";
import { shipmentSortCodes, shippedArticleSortCodes } from "../OrdiniDaCliente";

const header = (over: Partial<ShipmentHeader> = {}): ShipmentHeader => ({
  document_number: "DDT 4",
  order_id: 12,
  location_id: 3,
  document_type_id: 1,
  document_date: 1_037_000,
  shipment_date: 1_037_001,
  ...over,
});

const line = (id: number, quantity: bigint, remaining = 5000n): ShipmentLine => ({
  order_detail_id: id,
  quantity,
  remaining_quantity: remaining,
  code: `A${id}`,
  description: "Articolo",
});

describe("a customer shipment", () => {
  it("offers the rest while a line is at 0, and 0 once it holds a quantity", () => {
    const cases: [ShipmentLine, bigint][] = [
      [line(1, 0n, 5000n), 5000n],
      [line(2, 2000n, 5000n), 0n],
      [line(3, 5000n, 5000n), 0n],
    ];
    for (const [row, next] of cases) expect(toggledQuantity(row)).toBe(next);
  });

  it("sends every line, those at 0 too, with its header", () => {
    expect(shipmentToWire(header(), [line(1, 0n), line(2, 2000n)])).toEqual({
      document_number: "DDT 4",
      articles: [
        { order_detail_id: 1, quantity: 0n },
        { order_detail_id: 2, quantity: 2000n },
      ],
      order_id: 12,
      location_id: 3,
      document_type_id: 1,
      document_date: 1_037_000,
      shipment_date: 1_037_001,
    });
  });

  it("sends nothing without its location, document type or dates", () => {
    const cases: Partial<ShipmentHeader>[] = [
      { location_id: null },
      { document_type_id: null },
      { document_date: null },
      { shipment_date: null },
    ];
    for (const change of cases) expect(shipmentToWire(header(change), [line(1, 1000n)])).toBeNull();
  });

  it("sorts the shipment lists by their codes, ascending one less", () => {
    const cases: [
      typeof shipmentSortCodes | typeof shippedArticleSortCodes,
      string | null,
      number,
      number,
    ][] = [
      [shippedArticleSortCodes, "data_scarico", 11, 12],
      [shippedArticleSortCodes, "qta", 15, 16],
      [shipmentSortCodes, "data_scarico", 7, 8],
      [shipmentSortCodes, null, 0, 0],
    ];
    for (const [codes, key, ascending, descending] of cases) {
      expect(codes.orderFor(key, "ascending")).toBe(ascending);
      expect(codes.orderFor(key, "descending")).toBe(descending);
    }
  });
});
