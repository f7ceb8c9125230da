import { splitProps, type Accessor, type JSX } from "solid-js";
import { readonlyListFind, type SearchRows } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type { SupplierArticleRowView } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { mapSeq, wireText } from "../../tavix/wire";
import { joinedTexts, type Rows } from "../../selects/selectRows";
import {
  indexedRows,
  SearchSelect,
  type SearchPresentation,
  type SharedSearchSelectProps,
  type SharedSelectSource,
  useDependentLookup,
} from "../../selects/sharedSelect";

export type { SupplierArticleRow, SupplierArticleRowView } from "../../tavix-api";

/** One article a supplier deals in, as the supplier article select lists it. */
export interface SupplierArticleOption {
  readonly id: number;
  readonly indexText: string;
  readonly codice: string;
  readonly descrizione: string;
  /** Unit cost in euro; choosing the article fills the line's cost with it. */
  readonly costoUnitario: number;
  readonly displayText: string;
}

const NO_ARTICLES: SearchRows<SupplierArticleOption> = indexedRows<SupplierArticleOption>([]);

/** Rows of (article id, code, description, unit cost), searched by code and description. */
export const supplierArticleOptions = (reply: Rows<SupplierArticleRowView>): SupplierArticleOption[] =>
  mapSeq(reply, (row) => {
    const codice = wireText(row[1]);
    const descrizione = wireText(row[2]);
    return { id: row[0], codice, descrizione, costoUnitario: row[3], ...joinedTexts(codice, descrizione) };
  });

const presentation = Object.freeze<SearchPresentation<SupplierArticleOption>>({
  cols: [
    { key: "codice", title: "Codice", width: "10rem" },
    { key: "descrizione", title: "Descrizione", flex: 1 },
  ],
  displayValue: "displayText",
  itemsMinWidth: "40rem",
});

/** The articles of the chosen supplier, read only while one is chosen. */
export function useSupplierArticleLookup(
  supplierId: Accessor<number | null>,
): SharedSelectSource<SearchRows<SupplierArticleOption>> {
  return useDependentLookup(
    supplierId,
    (id) => callDescriptor(api.fornitori_select.get_articoli_fornitore, id),
    (reply) => indexedRows(supplierArticleOptions(reply)),
    NO_ARTICLES,
  );
}

export interface SupplierArticleSelectProps extends SharedSearchSelectProps<SupplierArticleOption> {
  /** The supplier whose articles are listed; null lists nothing. */
  supplierId: number | null;
  /** The chosen article's row (null when cleared), to fill the line's unit cost. */
  onArticleChange?: (article: SupplierArticleOption | null) => void;
}

/** The articles of the chosen supplier: code and description, shown as "code - description". */
export function SupplierArticleSelect(props: SupplierArticleSelectProps): JSX.Element {
  const [own, rest] = splitProps(props, ["supplierId", "onArticleChange", "onValueChange"]);
  const source = useSupplierArticleLookup(() => own.supplierId);
  const rowOf = (id: number | null): SupplierArticleOption | null => {
    const state = source.state();
    if (id === null || state.status !== "ready") return null;
    return readonlyListFind(state.value.items[0], (row) => row.id === id) ?? null;
  };
  return (
    <SearchSelect<SupplierArticleOption>
      {...rest}
      source={source}
      presentation={presentation}
      onValueChange={(value) => {
        own.onValueChange?.(value);
        own.onArticleChange?.(rowOf(value));
      }}
    />
  );
}
