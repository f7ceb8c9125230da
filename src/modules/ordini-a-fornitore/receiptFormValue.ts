import type { SequenceView } from "@vantrel/flatweave";
import type {
  SupplierReceiptForm,
  SupplierReceiptFormArticleView,
  SupplierReceiptFormView,
} from "../../tavix-api/types";
import { mapSeq, toOption, wireText } from "../../tavix/wire";

/** One order line on a receipt. */
export interface ReceiptLine {
  received_quantity: bigint;
  remaining_quantity: bigint;
  taxable_unit_cost: number;
  code: string;
  description: string;
  order_detail_id: number;
  fulfilled: boolean;
}

/** The receipt's header as the form edits it; the lines are held beside it. */
export interface ReceiptFormValue {
  id: number | null;
  document_number: string;
  supplier_id: number | null;
  location_id: number | null;
  document_type_id: number | null;
  document_date: number | null;
  arrival_date: number | null;
}

export const emptyReceipt = (): ReceiptFormValue => ({
  id: null,
  document_number: "",
  supplier_id: null,
  location_id: null,
  document_type_id: null,
  document_date: null,
  arrival_date: null,
});

export const receiptLines = (
  lines: readonly SupplierReceiptFormArticleView[] | SequenceView<SupplierReceiptFormArticleView>,
): ReceiptLine[] =>
  mapSeq(lines, (line) => ({
    received_quantity: line.received_quantity,
    remaining_quantity: line.remaining_quantity,
    taxable_unit_cost: line.taxable_unit_cost,
    code: wireText(line.code),
    description: wireText(line.description),
    order_detail_id: line.order_detail_id,
    fulfilled: line.fulfilled,
  }));

const idOrNull = (value: number): number | null => (value === 0 ? null : value);

export function loadReceipt(view: SupplierReceiptFormView): ReceiptFormValue {
  return {
    id: view.id.variant === "Some" && view.id.value !== undefined ? view.id.value : null,
    document_number: wireText(view.document_number),
    supplier_id: idOrNull(view.supplier_id),
    location_id: idOrNull(view.location_id),
    document_type_id: idOrNull(view.document_type_id),
    document_date: idOrNull(view.document_date),
    arrival_date: idOrNull(view.arrival_date),
  };
}

/** Ticking "Evaso" takes what the line still expects; clearing it changes only the flag. */
export function tickLine(line: ReceiptLine, fulfilled: boolean): ReceiptLine {
  return fulfilled
    ? { ...line, fulfilled, received_quantity: line.remaining_quantity }
    : { ...line, fulfilled };
}

/** The record to send, every line with it; null while a required header field is missing. */
export function saveReceipt(
  value: ReceiptFormValue,
  lines: readonly ReceiptLine[],
): SupplierReceiptForm | null {
  if (
    value.supplier_id === null ||
    value.location_id === null ||
    value.document_type_id === null ||
    value.document_date === null ||
    value.arrival_date === null
  )
    return null;
  return {
    id: toOption(value.id),
    document_number: value.document_number,
    supplier_id: value.supplier_id,
    location_id: value.location_id,
    document_type_id: value.document_type_id,
    document_date: value.document_date,
    arrival_date: value.arrival_date,
    articles: lines.map((line) => ({ ...line })),
  };
}

/**
 * The lines of a new receipt following its supplier: each choice replaces them with that supplier's open
 * order lines (`load`), no supplier and a failed load (handed to `fail`) empty them, and an answer to an
 * earlier choice is dropped.
 */
export function followSupplierLines(
  load: (supplier: number) => Promise<ReceiptLine[]>,
  setLines: (lines: ReceiptLine[]) => void,
  fail: (error: unknown) => void,
): (supplier: number | null) => void {
  let latest = 0;
  return (supplier) => {
    const request = ++latest;
    if (supplier === null) {
      setLines([]);
      return;
    }
    load(supplier).then(
      (lines) => {
        if (request === latest) setLines(lines);
      },
      (error: unknown) => {
        if (request !== latest) return;
        setLines([]);
        fail(error);
      },
    );
  };
}
