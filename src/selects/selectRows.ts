import type { SequenceView } from "@vantrel/flatweave";
import type { ArticleSearchRowView, IdTwoLabelsRowView, MunicipalityLookupRowView } from "../tavix-api/types";
import { mapSeq, wireText } from "../tavix/wire";

type Rows<T> = readonly T[] | SequenceView<T>;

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

export interface SupplierRow {
  readonly id: number;
  readonly indexText: string;
  readonly ragioneSociale: string;
  readonly partitaIva: string;
}

export const articleRows = (reply: Rows<ArticleSearchRowView>): ArticleRow[] =>
  mapSeq(reply, (row) => {
    const codice = wireText(row[1]);
    const descrizione = wireText(row[2]);
    return {
      id: row[0],
      indexText: `${codice} ${descrizione}`,
      codice,
      descrizione,
      displayText: `${codice} - ${descrizione}`,
    };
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

export const supplierRows = (reply: Rows<IdTwoLabelsRowView>): SupplierRow[] =>
  mapSeq(reply, (row) => {
    const ragioneSociale = wireText(row[1]);
    const partitaIva = wireText(row[2]);
    return { id: row[0], indexText: `${ragioneSociale} ${partitaIva}`, ragioneSociale, partitaIva };
  });
