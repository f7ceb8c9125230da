import { splitProps, type Accessor, type JSX } from "solid-js";
import { createSearchIndex, type SearchRows } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type { IdTwoLabelsRowView } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { businessPresentation, idLabelPairs } from "../../selects/applicationSelects";
import { BusinessRowList, joinedTexts, type BusinessRow, type Rows } from "../../selects/selectRows";
import {
  indexedRows,
  PairSelect,
  SearchSelect,
  sharedSelectSource,
  type SearchPresentation,
  type SharedPairSelectProps,
  type SharedSearchSelectProps,
  type SharedSelectSource,
  useDependentLookup,
} from "../../selects/sharedSelect";

export type CustomerRow = BusinessRow;

/** One site of a customer in the site select. */
export interface CustomerSiteRow {
  readonly id: number;
  readonly indexText: string;
  readonly descrizione: string;
  readonly indirizzo: string;
  readonly displayText: string;
}

type Pairs = readonly (readonly [number, string])[];

const NO_SITES: SearchRows<CustomerSiteRow> = indexedRows<CustomerSiteRow>([]);
const NO_AGENTS: Pairs = Object.freeze([]);

/** Sites of (id, description, address), searched by both and shown as "description - address". */
export const customerSiteRows = (reply: Rows<IdTwoLabelsRowView>): CustomerSiteRow[] =>
  mapSeq(reply, (row) => {
    const descrizione = wireText(row[1]);
    const indirizzo = wireText(row[2]);
    return { id: row[0], descrizione, indirizzo, ...joinedTexts(descrizione, indirizzo) };
  });

const sitePresentation = Object.freeze<SearchPresentation<CustomerSiteRow>>({
  cols: [
    { key: "descrizione", title: "Descrizione", flex: 1 },
    { key: "indirizzo", title: "Indirizzo", flex: 1 },
  ],
  displayValue: "displayText",
  itemsMinWidth: "40rem",
});

/** Every customer (cached, refreshed by invalidation). */
export function useCustomerLookup(): SharedSelectSource<SearchRows<CustomerRow>> {
  const query = useCachedServerQuery(() => callDescriptor(api.clienti_select.get_clienti));
  // Built in the background: the select searches (by scanning) as soon as the rows are read.
  return sharedSelectSource(query, (reply): SearchRows<CustomerRow> => {
    const rows = new BusinessRowList(reply);
    const index = createSearchIndex(rows.indexTexts, { mode: "words", background: true });
    return [rows, index];
  });
}

/** The sites of the chosen customer, read only while one is chosen. */
export function useCustomerSiteLookup(
  customerId: Accessor<number | null>,
): SharedSelectSource<SearchRows<CustomerSiteRow>> {
  return useDependentLookup(
    customerId,
    (id) => callDescriptor(api.clienti_select.get_sedi_cliente, id),
    (reply) => indexedRows(customerSiteRows(reply)),
    NO_SITES,
  );
}

/** The agents of the chosen customer as (id, name) pairs; the first is a new order's default agent. */
export function useCustomerAgentLookup(customerId: Accessor<number | null>): SharedSelectSource<Pairs> {
  return useDependentLookup(
    customerId,
    (id) => callDescriptor(api.clienti_select.get_agenti_cliente, id),
    idLabelPairs,
    NO_AGENTS,
  );
}

/** The customer select: business name and VAT number, shown by business name. */
export function CustomerSelect(props: SharedSearchSelectProps<CustomerRow>): JSX.Element {
  return (
    <SearchSelect<CustomerRow> {...props} source={useCustomerLookup()} presentation={businessPresentation} />
  );
}

export interface CustomerChoiceProps {
  /** The customer whose rows are listed; null lists nothing. */
  customerId: number | null;
}

/** The sites of the chosen customer. */
export function CustomerSiteSelect(
  props: SharedSearchSelectProps<CustomerSiteRow> & CustomerChoiceProps,
): JSX.Element {
  const [own, rest] = splitProps(props, ["customerId"]);
  const source = useCustomerSiteLookup(() => own.customerId);
  return <SearchSelect<CustomerSiteRow> {...rest} source={source} presentation={sitePresentation} />;
}

/** The agents of the chosen customer. */
export function CustomerAgentSelect(props: SharedPairSelectProps & CustomerChoiceProps): JSX.Element {
  const [own, rest] = splitProps(props, ["customerId"]);
  return <PairSelect {...rest} source={useCustomerAgentLookup(() => own.customerId)} />;
}
