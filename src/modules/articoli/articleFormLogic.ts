import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { ArticleSearchRow } from "../../classification";
import { quantityToNumber } from "../../numbers/quantity";
import { numberFormat } from "../../numbers/number-format";
import type { FormKind } from "../../windows/defineAppWindow";
import type { Bill, BillLine } from "./articleFormValue";

// Tabs: an absent tab keeps the positions of the others.
export const FORM_TAB_DATI = 0;
export const FORM_TAB_DISTINTA_BASE = 1;

/** The tab labels of the form, null for a tab the user does not get. */
export function articleFormTabs(
  kind: FormKind,
  p: Pick<PermissionTree["articoli"], "VISUALIZZAZIONE_DISTINTA_BASE" | "MODIFICA_DISTINTA_BASE">,
): (string | null)[] {
  return [
    "Dati",
    p.VISUALIZZAZIONE_DISTINTA_BASE || p.MODIFICA_DISTINTA_BASE ? "Distinta base" : null,
    "Imballaggi",
    "Prezzi",
    "Controllo qualità",
    "Informazioni commerciali",
    kind === "insert" ? null : "Carichi",
  ];
}

/** VAT factor from the current rate in percent (0 while not loaded). */
export const vatFactor = (rate: number | null | undefined): number => 1 + (rate ?? 0) / 100;

const percent = numberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** "Sconto massimo applicabile": how far the minimum price lies below the list price. */
export function maximumDiscount(list: number, minimum: number): string {
  const discount = 100 - (minimum / list) * 100;
  return `${percent.format(Number.isNaN(discount) ? 0 : discount)} %`;
}

/** Unit cost of an article from the search rows (field 4), 0 when the line has none or it is unknown. */
export function unitCost(articles: ReadonlyMap<number, ArticleSearchRow>, articleId: number | null): number {
  return articleId === null ? 0 : (articles.get(articleId)?.[4] ?? 0);
}

export function lineCost(articles: ReadonlyMap<number, ArticleSearchRow>, line: BillLine): number {
  return unitCost(articles, line.id_articolo) * quantityToNumber(line.qta ?? 0n);
}

/** Cost of a bill: the sum of its lines' costs. Computed here, never sent. */
export function billCost(articles: ReadonlyMap<number, ArticleSearchRow>, bill: BillOf<BillLine>): number {
  return bill.articoli.reduce((sum, line) => sum + lineCost(articles, line), 0);
}

export const emptyBillLine = (): BillLine => ({
  id: null,
  id_articolo: null,
  id_unita_di_misura: -1,
  qta: 0n,
});

const lineHasContent = (line: BillLine): boolean => line.id_articolo !== null || (line.qta ?? 0n) !== 0n;

/** A bill as the grid holds it: any extra fields of its lines are the grid's own. */
export interface BillOf<L extends BillLine> {
  readonly articoli: readonly L[];
}

/**
 * The bills with one empty line last in each: added to a bill without lines, appended after a last
 * line that has an article or a quantity. Answers the same array when nothing is missing, so that the
 * pass settles; everything missing is added at once.
 */
export function withTrailingLines<L extends BillLine, B extends BillOf<L>>(
  bills: readonly B[],
  emptyLine: () => L,
): readonly B[] {
  let changed = false;
  const next = bills.map((bill) => {
    const last = bill.articoli.at(-1);
    if (last !== undefined && !lineHasContent(last)) return bill;
    changed = true;
    return { ...bill, articoli: [...bill.articoli, emptyLine()] };
  });
  return changed ? next : bills;
}

/** The bills as the form receives them: each without its trailing empty line. */
export function withoutTrailingLines<L extends BillLine, B extends BillOf<L>>(bills: readonly B[]): B[] {
  return bills.map((bill) => {
    const last = bill.articoli.at(-1);
    return last !== undefined && !lineHasContent(last)
      ? { ...bill, articoli: bill.articoli.slice(0, -1) }
      : bill;
  });
}

/** A deep copy, so that the grid never edits the loaded record. */
export const copyBills = (bills: readonly Bill[]): Bill[] =>
  bills.map((bill) => ({ ...bill, articoli: bill.articoli.map((line) => ({ ...line })) }));

export type QualityPair = readonly [name: string, reference: string];

/**
 * The parameter pairs of a quality-control text: the elements that are arrays of two texts at 0 and 1.
 * Undefined when the text is not JSON (the grid stays as it is).
 */
export function parseQualityPairs(text: unknown): QualityPair[] | undefined {
  if (typeof text !== "string") return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(
      (item): item is [string, string] =>
        Array.isArray(item) && typeof item[0] === "string" && typeof item[1] === "string",
    )
    .map((item) => [item[0], item[1]] as const);
}

export const qualityPairsText = (pairs: readonly QualityPair[]): string =>
  JSON.stringify(pairs.map(([name, reference]) => [name, reference]));
