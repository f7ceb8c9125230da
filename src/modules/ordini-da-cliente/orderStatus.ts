/** The order statuses, by the index an order stores (counted from 0). */
export const ORDER_STATUS_LABELS = [
  "Non convalidato",
  "Convalidato",
  "Confermato",
  "In lavorazione",
  "Bloccato",
  "In consegna",
  "Evaso",
] as const;

/** The label of a stored status; none outside the seven. */
export function orderStatusLabel(status: number): string {
  return ORDER_STATUS_LABELS[status] ?? "";
}
