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

/** The columns of (id, business name, VAT number) rows: the texts as strings, keeping nothing of the reply. */
interface BusinessColumns {
  readonly ids: Uint32Array;
  readonly names: readonly string[];
  readonly vatNumbers: readonly string[];
}

/**
 * Reads rows into columns; a view's rows are read through one row view, bound again for each row, so that
 * a long lookup makes no view per row.
 */
function businessColumns(reply: Rows<IdTwoLabelsRowView>): BusinessColumns {
  const count = reply.length;
  const ids = new Uint32Array(count);
  const names = new Array<string>(count);
  const vatNumbers = new Array<string>(count);
  const plain = Array.isArray(reply) ? (reply as readonly IdTwoLabelsRowView[]) : undefined;
  const view = reply as SequenceView<IdTwoLabelsRowView>;
  let row: IdTwoLabelsRowView | undefined;
  for (let i = 0; i < count; i++) {
    if (plain !== undefined) row = plain[i] as IdTwoLabelsRowView;
    else row = row === undefined ? view.get(i) : view.getInto(i, row);
    ids[i] = row[0];
    names[i] = wireText(row[1]);
    vatNumbers[i] = wireText(row[2]);
  }
  return { ids, names, vatNumbers };
}

const businessRow = (columns: BusinessColumns, i: number): BusinessRow => {
  const ragioneSociale = columns.names[i] as string;
  const partitaIva = columns.vatNumbers[i] as string;
  return {
    id: columns.ids[i] as number,
    indexText: `${ragioneSociale} ${partitaIva}`,
    ragioneSociale,
    partitaIva,
  };
};

/** Rows of (id, business name, VAT number), searched by both. */
export const businessRows = (reply: Rows<IdTwoLabelsRowView>): BusinessRow[] => {
  const columns = businessColumns(reply);
  return Array.from(columns.ids, (_, i) => businessRow(columns, i));
};

/**
 * The rows of a long lookup kept as columns of their texts: a row's object is made the first time it is
 * asked for (a shown or chosen row) and then kept, so that reading the lookup makes no object per row.
 */
export class BusinessRowList {
  readonly length: number;
  readonly #columns: BusinessColumns;
  readonly #made: (BusinessRow | undefined)[];

  constructor(reply: Rows<IdTwoLabelsRowView>) {
    this.#columns = businessColumns(reply);
    this.length = this.#columns.ids.length;
    this.#made = new Array<BusinessRow | undefined>(this.length);
  }

  get(index: number): BusinessRow {
    if (!Number.isInteger(index) || index < 0 || index >= this.length)
      throw new RangeError(`No row ${index} among ${this.length}`);
    return (this.#made[index] ??= businessRow(this.#columns, index));
  }

  /** The row's search text, as its `indexText`, without making its object. */
  indexText(index: number): string {
    return `${this.#columns.names[index] as string} ${this.#columns.vatNumbers[index] as string}`;
  }
}

export const supplierRows = businessRows;
