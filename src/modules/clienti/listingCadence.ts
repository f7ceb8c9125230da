/** How often a customer's listing is charged, by the record's `payment_frequency` (0 to 5). */
export const LISTING_CADENCE_LABELS = Object.freeze([
  "1 mese",
  "2 mesi",
  "3 mesi",
  "4 mesi",
  "6 mesi",
  "12 mesi",
]);

/** The cadence label of a listing; a value outside the six cadences shows as an empty cadence. */
export function listingCadenceLabel(paymentFrequency: number): string {
  return Number.isInteger(paymentFrequency) ? (LISTING_CADENCE_LABELS[paymentFrequency] ?? "") : "";
}
