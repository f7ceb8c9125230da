import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";

const receiptArgs = { idCarico: argument.id };
export type FormCaricoOrdineAFornitoreArgs = WindowArguments<typeof receiptArgs>;

function prefetchLookups(): void {
  prefetchServerQuery(callDescriptor(api.fornitori_select.get_fornitori));
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
  prefetchServerQuery(callDescriptor(api.general.get_tipi_documento));
}

// One form serves the three windows; its kind comes with the definition.
function FormCaricoPage(
  props: WindowPageProps<FormCaricoOrdineAFornitoreArgs | undefined, FormWindowProps>,
): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: {
    insert: "Nuovo carico ordine a fornitore",
    update: "Modifica carico ordine a fornitore",
    view: "Visualizza carico ordine a fornitore",
  },
  page: FormCaricoPage,
  insertArgs: noArguments,
  storedArgs: receiptArgs,
  canInsert: (p) => p.fornitori.carico.FORM_INSERT,
  canRead: (p) => p.fornitori.carico.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.carico.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: prefetchLookups,
});

export const InsertCaricoOrdineAFornitore = windows.insert;
export const UpdateCaricoOrdineAFornitore = windows.update;
/** Also opened from the details of a stock operation of kind SupplierReceipt. */
export const ViewCaricoOrdineAFornitore = windows.view;
