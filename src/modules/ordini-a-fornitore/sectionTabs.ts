/** The five tabs of the section page: three of the orders, then two of the receipts. */
export const SECTION_TABS = [
  "Ordini",
  "Articoli ordinati",
  "Ordini automatici",
  "Carichi",
  "Articoli caricati",
] as const;

export const FIRST_RECEIPT_TAB = 3;

/** Which tabs the user's flags give: the orders' list flag the first three, the receipts' the others. */
export interface SectionAccess {
  readonly orders: boolean;
  readonly receipts: boolean;
}

export const tabPresent = (index: number, access: SectionAccess): boolean =>
  index < FIRST_RECEIPT_TAB ? access.orders : access.receipts;

/**
 * The tab to show once the flags are known: an order tab without the orders' flag moves to the first
 * receipt tab, a receipt tab without the receipts' flag to the first tab; with neither nothing moves.
 */
export function tabAfterPermissions(selected: number, access: SectionAccess): number {
  if (selected < FIRST_RECEIPT_TAB && !access.orders && access.receipts) return FIRST_RECEIPT_TAB;
  if (selected >= FIRST_RECEIPT_TAB && !access.receipts && access.orders) return 0;
  return selected;
}

/** The tab bar's labels: a missing tab keeps its position, hidden. */
export const tabLabels = (access: SectionAccess): (string | null)[] =>
  SECTION_TABS.map((label, index) => (tabPresent(index, access) ? label : null));
