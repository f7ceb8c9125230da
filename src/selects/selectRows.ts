import { Utf8ViewImpl, type SequenceView, type TextRange } from "@vantrel/flatweave";
import { joinedParts, partText, type TextParts } from "@vantrel/plinthkit";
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
 * The (id, business name, VAT number) rows of a reply: the ids, and the two texts of row i as parts 2i and
 * 2i + 1 of a few long strings (a message's decoded runs), so that reading a long lookup makes no string
 * per text and keeps nothing of the reply.
 */
interface BusinessColumns {
  readonly ids: Uint32Array;
  readonly texts: TextParts;
}

/** A wire text as a range: a view's place in its message's decoded text, a plain string whole. */
function textRange(value: string | Uint8Array | Utf8ViewImpl, out: TextRange): void {
  if (value instanceof Utf8ViewImpl) return value.decodeRange(out);
  out.text = wireText(value);
  out.from = 0;
  out.to = out.text.length;
}

/** Ranges of texts kept as parts: each long text once in `texts` while its ranges follow each other. */
class PartsWriter {
  // Empty texts are all part 0's empty string, so that they break no long text's run of ranges.
  readonly texts: string[] = [""];
  readonly text: Int32Array;
  readonly from: Int32Array;
  readonly to: Int32Array;
  readonly #range: TextRange = { text: "", from: 0, to: 0 };

  constructor(parts: number) {
    this.text = new Int32Array(parts);
    this.from = new Int32Array(parts);
    this.to = new Int32Array(parts);
  }

  set(p: number, value: string | Uint8Array | Utf8ViewImpl): void {
    const range = this.#range;
    textRange(value, range);
    if (range.from === range.to) return;
    if (this.texts[this.texts.length - 1] !== range.text) this.texts.push(range.text);
    this.text[p] = this.texts.length - 1;
    this.from[p] = range.from;
    this.to[p] = range.to;
  }
}

/**
 * Reads rows into columns; a view's rows are read through one row view, bound again for each row, so that
 * a long lookup makes no view per row.
 */
function businessColumns(reply: Rows<IdTwoLabelsRowView>): BusinessColumns {
  const count = reply.length;
  const ids = new Uint32Array(count);
  const parts = new PartsWriter(2 * count);
  const plain = Array.isArray(reply) ? (reply as readonly IdTwoLabelsRowView[]) : undefined;
  const view = reply as SequenceView<IdTwoLabelsRowView>;
  let row: IdTwoLabelsRowView | undefined;
  for (let i = 0; i < count; i++) {
    if (plain !== undefined) row = plain[i] as IdTwoLabelsRowView;
    else row = row === undefined ? view.get(i) : view.getInto(i, row);
    ids[i] = row[0];
    parts.set(2 * i, row[1]);
    parts.set(2 * i + 1, row[2]);
  }
  const { texts, text, from, to } = parts;
  return { ids, texts: { count, parts: 2, texts, text, from, to } };
}

const businessRow = (columns: BusinessColumns, i: number): BusinessRow => {
  const ragioneSociale = partText(columns.texts, 2 * i);
  const partitaIva = partText(columns.texts, 2 * i + 1);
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
    return joinedParts(this.#columns.texts, index);
  }

  /** Every row's search text, as parts of the lookup's long strings (for the search index to fold whole). */
  get indexTexts(): TextParts {
    return this.#columns.texts;
  }
}

export const supplierRows = businessRows;
