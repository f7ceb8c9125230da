import { useOverlay } from "@vantrel/plinthkit";
import { api } from "../tavix-api";
import { callDescriptor } from "../tavix/callDescriptor";
import { useCachedServerQuery } from "../tavix/serverQuery";
import { mapSeq, wireText } from "../tavix/wire";
import { definePairSelect, defineSearchSelect, type SearchPresentation } from "./sharedSelect";
import type { ArticleRow, BusinessRow, MunicipalityRow, SupplierRow } from "./selectRows";
import { articleRows, municipalityRows, supplierRows } from "./selectRows";

type IdLabelReply = Awaited<ReturnType<typeof api.general.get_ubicazioni>>;

/** (id, label) lookup rows as select pairs. */
export const idLabelPairs = (reply: IdLabelReply): (readonly [number, string])[] =>
  mapSeq(reply, (row) => [row[0], wireText(row[1])] as const);

export const locationSelect = definePairSelect(
  () => useCachedServerQuery(() => callDescriptor(api.general.get_ubicazioni)),
  idLabelPairs,
);

export const documentTypeSelect = definePairSelect(
  () => useCachedServerQuery(() => callDescriptor(api.general.get_tipi_documento)),
  idLabelPairs,
);

export const articleSelect = defineSearchSelect<
  Awaited<ReturnType<typeof api.articoli_select.get_articoli_search>>,
  ArticleRow
>(() => useCachedServerQuery(() => callDescriptor(api.articoli_select.get_articoli_search)), articleRows, {
  cols: [
    { key: "codice", title: "Codice", width: "10rem" },
    { key: "descrizione", title: "Descrizione", flex: 1 },
  ],
  displayValue: "displayText",
  itemsMinWidth: "min(40rem, calc(100vw - 32px))",
});

export const municipalitySelect = defineSearchSelect<
  Awaited<ReturnType<typeof api.general.get_comuni>>,
  MunicipalityRow
>(() => useCachedServerQuery(() => callDescriptor(api.general.get_comuni)), municipalityRows, {
  cols: [
    { key: "displayText", title: "Comune", flex: 1 },
    { key: "regione", title: "Regione", width: "12rem" },
  ],
  displayValue: "displayText",
  itemsMinWidth: "40rem",
});

/** How customers and suppliers are listed: by business name and VAT number, shown by business name. */
export const businessPresentation = Object.freeze<SearchPresentation<BusinessRow>>({
  cols: [
    { key: "ragioneSociale", title: "Ragione sociale", flex: 1 },
    { key: "partitaIva", title: "Partita IVA", width: "12rem" },
  ],
  displayValue: "ragioneSociale",
  itemsMinWidth: "40rem",
});

export const supplierSelect = defineSearchSelect<
  Awaited<ReturnType<typeof api.fornitori_select.get_fornitori>>,
  SupplierRow
>(
  () => useCachedServerQuery(() => callDescriptor(api.fornitori_select.get_fornitori)),
  supplierRows,
  businessPresentation,
);

/** Shared selects of the application: each returns a render function taking the props of a field. */
export const useLocationSelect = () => useOverlay(locationSelect);
export const useDocumentTypeSelect = () => useOverlay(documentTypeSelect);
export const useArticleSelect = () => useOverlay(articleSelect);
export const useMunicipalitySelect = () => useOverlay(municipalitySelect);
export const useSupplierSelect = () => useOverlay(supplierSelect);
