import { divideRoundHalfEven, maxQuantity, quantityScale, quantityToNumber } from "../../numbers/quantity";
import type {
  CustomerOrderArticleOptionView,
  CustomerOrderArticleView,
  CustomerOrderDefaultsView,
  CustomerOrderForm,
  CustomerOrderFormView,
  PendingCustomerOrderDataView,
} from "../../tavix-api/types";
import { mapSeq, toOption, wireText } from "../../tavix/wire";
import { someValue } from "../articoli/inventory-operation";

/** One line of the order as the form edits it. */
export interface OrderLine {
  id: number | null;
  id_articolo: number | null;
  qta: bigint | null;
  id_iva: number | null;
  listino: number | null;
  sconto1: number | null;
  sconto2: number | null;
  sconto3: number | null;
  provvigione_agente: number | null;
  omaggio_con_rivalsa: number;
  omaggio_senza_rivalsa: number;
}

export interface OrderFormValue {
  id: number | null;
  id_cliente: number | null;
  id_sede: number | null;
  id_agente: number | null;
  data_ordine: number | null;
  data_presunta_consegna: number | null;
  id_metodo_di_pagamento: number | null;
  tipo_trasporto: number | null;
  sconto_cassa: number | null;
  stato: number;
  note: string;
  articoli: OrderLine[];
  proposte_commerciali: string;
}

/** An article option as the grid reads it. */
export interface ArticleOption {
  article_id: number;
  code: string;
  description: string;
  taxable_list_price: number;
  agent_commission: number;
  discount_1: number;
  discount_2: number;
  discount_3: number;
  pieces_per_blister: bigint;
}

export const emptyLine = (): OrderLine => ({
  id: null,
  id_articolo: null,
  qta: null,
  id_iva: null,
  listino: null,
  sconto1: null,
  sconto2: null,
  sconto3: null,
  provvigione_agente: null,
  omaggio_con_rivalsa: 0,
  omaggio_senza_rivalsa: 0,
});

export const lineHasContent = (l: OrderLine): boolean =>
  l.id !== null ||
  l.id_articolo !== null ||
  l.qta !== null ||
  l.id_iva !== null ||
  l.listino !== null ||
  l.sconto1 !== null ||
  l.sconto2 !== null ||
  l.sconto3 !== null ||
  l.provvigione_agente !== null ||
  l.omaggio_con_rivalsa !== 0 ||
  l.omaggio_senza_rivalsa !== 0;

export const emptyOrder = (): OrderFormValue => ({
  id: null,
  id_cliente: null,
  id_sede: null,
  id_agente: null,
  data_ordine: null,
  data_presunta_consegna: null,
  id_metodo_di_pagamento: null,
  tipo_trasporto: null,
  sconto_cassa: 0,
  stato: 0,
  note: "",
  articoli: [],
  proposte_commerciali: "",
});

const lineOf = (a: CustomerOrderArticleView): OrderLine => ({
  id: someValue(a.id),
  id_articolo: a.article_id,
  qta: a.quantity,
  id_iva: a.vat_id,
  listino: a.taxable_list_price,
  sconto1: a.discount_1,
  sconto2: a.discount_2,
  sconto3: a.discount_3,
  provvigione_agente: a.agent_commission,
  omaggio_con_rivalsa: a.gift_with_recourse,
  omaggio_senza_rivalsa: a.gift_without_recourse,
});

const dateOrNull = (date: number): number | null => (date === 0 ? null : date);

/** A stored order; a copy clears the order's id and every line's. */
export function loadOrder(view: CustomerOrderFormView, copy = false): OrderFormValue {
  const lines = mapSeq(view.articles, lineOf);
  return {
    id: copy ? null : someValue(view.id),
    id_cliente: view.customer_id,
    id_sede: view.location_id,
    id_agente: view.agent_id,
    data_ordine: dateOrNull(view.order_date),
    data_presunta_consegna: dateOrNull(view.expected_delivery_date),
    id_metodo_di_pagamento: view.payment_method_id,
    tipo_trasporto: view.transport_type_id,
    sconto_cassa: view.cash_discount,
    stato: view.status,
    note: wireText(view.notes),
    articoli: copy ? lines.map((l) => ({ ...l, id: null })) : lines,
    proposte_commerciali: "",
  };
}

/** A pending order as the new order that validates it: its lines keep their ids. */
export function loadPending(data: PendingCustomerOrderDataView): OrderFormValue {
  const o = data.order;
  return {
    ...emptyOrder(),
    id_cliente: o.customer_id,
    id_sede: o.location_id,
    id_agente: o.agent_id,
    data_ordine: dateOrNull(o.inserted_at),
    ...defaultsOf(data.defaults),
    note: wireText(o.notes),
    articoli: mapSeq(o.articles, lineOf),
    proposte_commerciali: wireText(o.commercial_proposals).trim(),
  };
}

export const defaultsOf = (d: CustomerOrderDefaultsView): Partial<OrderFormValue> => ({
  id_metodo_di_pagamento: d.payment_method_id,
  tipo_trasporto: d.transport_type_id,
  sconto_cassa: d.cash_discount,
});

export const optionOf = (o: CustomerOrderArticleOptionView): ArticleOption => ({
  article_id: o.article_id,
  code: wireText(o.code),
  description: wireText(o.description),
  taxable_list_price: o.taxable_list_price,
  agent_commission: o.agent_commission,
  discount_1: o.discount_1,
  discount_2: o.discount_2,
  discount_3: o.discount_3,
  pieces_per_blister: o.pieces_per_blister,
});

/** The fields of `changes` that differ from `current`, or null when none does. */
export function changedDefaults(
  current: OrderFormValue,
  changes: Partial<OrderFormValue>,
): OrderFormValue | null {
  const differs = (Object.keys(changes) as (keyof OrderFormValue)[]).some((k) => current[k] !== changes[k]);
  return differs ? { ...current, ...changes } : null;
}

const discounted = (l: OrderLine): number | null =>
  l.listino === null || l.sconto1 === null || l.sconto2 === null || l.sconto3 === null
    ? null
    : l.listino * (1 - l.sconto1 / 100) * (1 - l.sconto2 / 100) * (1 - l.sconto3 / 100);

/** The price of one piece after the three cascaded discounts; none while a term is missing. */
export const unitPrice = (l: OrderLine): number | null => discounted(l);

/** The quantity as a number times the unit price; none while the quantity or a term is missing. */
export function linePrice(l: OrderLine): number | null {
  const unit = discounted(l);
  if (unit === null || l.qta === null) return null;
  return quantityToNumber(l.qta) * unit;
}

/** The pieces of a line: its quantity times the option's pieces per blister, exact, half to even. */
export function totalPieces(qta: bigint | null, piecesPerBlister: bigint | null): bigint {
  const product = divideRoundHalfEven((qta ?? 0n) * (piecesPerBlister ?? 0n), 10n ** BigInt(quantityScale()));
  if (product > maxQuantity) return maxQuantity;
  if (product < -maxQuantity - 1n) return -maxQuantity - 1n;
  return product;
}

/** Ticking one gift flag clears the other; unticking clears it alone. */
export function withGift(
  line: OrderLine,
  flag: "omaggio_con_rivalsa" | "omaggio_senza_rivalsa",
  on: boolean,
): OrderLine {
  const other = flag === "omaggio_con_rivalsa" ? "omaggio_senza_rivalsa" : "omaggio_con_rivalsa";
  return on ? { ...line, [flag]: 1, [other]: 0 } : { ...line, [flag]: 0 };
}

/** Whether some line's commission differs from its article option's: the commission column starts shown. */
export function commissionsDiffer(lines: readonly OrderLine[], options: readonly ArticleOption[]): boolean {
  return lines.some((l) => {
    if (!lineHasContent(l)) return false;
    const option = options.find((o) => o.article_id === l.id_articolo);
    return option !== undefined && l.provvigione_agente !== option.agent_commission;
  });
}

/** The order as the insert and update take it, or null when a required field or line term is missing. */
export function orderToWire(value: OrderFormValue, vatId: number): CustomerOrderForm | null {
  const v = value;
  if (
    v.id_cliente === null ||
    v.id_sede === null ||
    v.id_agente === null ||
    v.id_metodo_di_pagamento === null ||
    v.tipo_trasporto === null ||
    v.data_ordine === null ||
    v.sconto_cassa === null
  )
    return null;
  const articles = [];
  for (const l of v.articoli.filter(lineHasContent)) {
    if (
      l.id_articolo === null ||
      l.qta === null ||
      l.listino === null ||
      l.provvigione_agente === null ||
      l.sconto1 === null ||
      l.sconto2 === null ||
      l.sconto3 === null
    )
      return null;
    articles.push({
      quantity: l.qta,
      taxable_list_price: l.listino,
      discount_1: l.sconto1,
      discount_2: l.sconto2,
      discount_3: l.sconto3,
      agent_commission: l.provvigione_agente,
      id: toOption(l.id),
      article_id: l.id_articolo,
      vat_id: vatId,
      gift_with_recourse: l.omaggio_con_rivalsa,
      gift_without_recourse: l.omaggio_senza_rivalsa,
    });
  }
  return {
    notes: v.note,
    articles,
    cash_discount: v.sconto_cassa,
    id: toOption(v.id),
    customer_id: v.id_cliente,
    location_id: v.id_sede,
    agent_id: v.id_agente,
    transport_type_id: v.tipo_trasporto,
    payment_method_id: v.id_metodo_di_pagamento,
    order_date: v.data_ordine,
    expected_delivery_date: v.data_presunta_consegna ?? 0,
    status: v.stato,
  };
}
