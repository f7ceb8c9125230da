import type { SequenceView } from "@vantrel/flatweave";
import type { ArticleSearchRowView, IdTwoLabelsRowView, MunicipalityLookupRowView } from "../tavix-api/types";
import { mapSeq, wireText } from "../tavix/wire";

/** Lookup rows as read, or as plain arrays in tests. */
export type Rows<T> = readonly T[] | SequenceView<T>;

export interface ArticleRow {
  readonly id: number;
  readonly indexText: string;
  readonly codice: string;
  readonly descrizione: string;
  readonly displayText: string;
}

export interface MunicipalityRow {
  readonly id: number;
  readonly indexText: string;
  readonly comune: string;
  readonly provincia: string;
  readonly regione: string;
  readonly displayText: string;
}

/** A customer or a supplier of a lookup: its business name and VAT number. */
export interface BusinessRow {
  readonly id: number;
  readonly indexText: string;
  readonly ragioneSociale: string;
  readonly partitaIva: string;
}

export type SupplierRow = BusinessRow;

/** The search text (both texts joined by a blank) and the shown text (joined by " - ") of two texts. */
export const joinedTexts = (first: string, second: string) => ({
  indexText: `${first} ${second}`,
  displayText: `${first} - ${second}`,
});

export const articleRows = (reply: Rows<ArticleSearchRowView>): ArticleRow[] =>
  mapSeq(reply, (row) => {
    const codice = wireText(row[1]);
    const descrizione = wireText(row[2]);
    return { id: row[0], codice, descrizione, ...joinedTexts(codice, descrizione) };
  });

export const municipalityRows = (reply: Rows<MunicipalityLookupRowView>): MunicipalityRow[] =>
  mapSeq(reply, (row) => {
    const comune = wireText(row[1]);
    const provincia = wireText(row[2]);
    return {
      id: row[0],
      indexText: `${comune} ${provincia}`,
      comune,
      provincia,
      regione: wireText(row[3]),
      displayText: `${comune} (${provincia})`,
    };
  });

/**
 * Maps rows to values that keep nothing of the row: a view's rows are read through one row view, bound
 * again for each row, so that a long lookup makes no view per row.
 */
function mapDetachedRows<TRow, TResult>(rows: Rows<TRow>, mapper: (row: TRow) => TResult): TResult[] {
  if (Array.isArray(rows)) return mapSeq(rows as readonly TRow[], mapper);
  const view = rows as SequenceView<TRow>;
  const out = new Array<TResult>(view.length);
  let row: TRow | undefined;
  for (let i = 0; i < view.length; i++) {
    row = row === undefined ? view.get(i) : view.getInto(i, row);
    out[i] = mapper(row);
  }
  return out;
}

/** Rows of (id, business name, VAT number), searched by both. */
export const businessRows = (reply: Rows<IdTwoLabelsRowView>): BusinessRow[] =>
  mapDetachedRows(reply, (row) => {
    const ragioneSociale = wireText(row[1]);
    const partitaIva = wireText(row[2]);
    return { id: row[0], indexText: `${ragioneSociale} ${partitaIva}`, ragioneSociale, partitaIva };
  });

export const supplierRows = businessRows;
