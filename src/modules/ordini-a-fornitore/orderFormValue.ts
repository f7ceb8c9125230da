import { quantityToNumber } from "../../numbers/quantity";
import type { SupplierOrderForm, SupplierOrderFormView } from "../../tavix-api/types";
import { mapSeq, toOption } from "../../tavix/wire";

/** One line of an order as the grid edits it. */
export interface OrderLine {
  id: number | null;
  article_id: number | null;
  quantity: bigint;
  taxable_unit_cost: number;
}

export interface OrderFormValue {
  id: number | null;
  supplier_id: number | null;
  order_date: number | null;
  confirmation_date: number | null;
  expected_delivery_date: number | null;
  articles: OrderLine[];
}

export const emptyOrder = (): OrderFormValue => ({
  id: null,
  supplier_id: null,
  order_date: null,
  confirmation_date: null,
  expected_delivery_date: null,
  articles: [],
});

export const emptyOrderLine = (): OrderLine => ({
  id: null,
  article_id: null,
  quantity: 0n,
  taxable_unit_cost: 0,
});

export const orderLineHasContent = (line: OrderLine): boolean =>
  line.article_id !== null || line.quantity !== 0n || line.taxable_unit_cost !== 0;

/** The line's total: the quantity as a number times the unit cost. */
export const lineTotal = (line: OrderLine): number =>
  quantityToNumber(line.quantity) * line.taxable_unit_cost;

/**
 * A line once an article is chosen in it: the cost of the supplier's list (`listed`, null when the
 * article is not in it) replaces the typed one; off the list the typed cost stays.
 */
export const withListedCost = (
  line: OrderLine,
  listed: { readonly costoUnitario: number } | null,
): OrderLine => (listed ? { ...line, taxable_unit_cost: listed.costoUnitario } : line);

const idOf = (optional: { variant: string; value: number | undefined }): number | null =>
  optional.variant === "Some" && optional.value !== undefined ? optional.value : null;
const dateOf = (date: number): number | null => (date === 0 ? null : date);

/** A stored order, field by field. */
export function loadOrder(view: SupplierOrderFormView): OrderFormValue {
  return {
    id: idOf(view.id),
    supplier_id: view.supplier_id,
    order_date: dateOf(view.order_date),
    confirmation_date: dateOf(view.confirmation_date),
    expected_delivery_date: dateOf(view.expected_delivery_date),
    articles: mapSeq(view.articles, (line) => ({
      id: idOf(line.id),
      article_id: line.article_id,
      quantity: line.quantity,
      taxable_unit_cost: line.taxable_unit_cost,
    })),
  };
}

/** A proposal as the new order starts from it: its lines, without dates. */
export function loadProposal(view: SupplierOrderFormView): OrderFormValue {
  return { ...loadOrder(view), order_date: null, confirmation_date: null, expected_delivery_date: null };
}

/** The record to send, or null while the supplier or the order date is missing; lines without article stay out. */
export function saveOrder(value: OrderFormValue): SupplierOrderForm | null {
  if (value.supplier_id === null || value.order_date === null) return null;
  return {
    id: toOption(value.id),
    supplier_id: value.supplier_id,
    order_date: value.order_date,
    confirmation_date: value.confirmation_date ?? 0,
    expected_delivery_date: value.expected_delivery_date ?? 0,
    articles: value.articles.flatMap((line) =>
      line.article_id === null
        ? []
        : [
            {
              id: toOption(line.id),
              article_id: line.article_id,
              quantity: line.quantity,
              taxable_unit_cost: line.taxable_unit_cost,
            },
          ],
    ),
  };
}
