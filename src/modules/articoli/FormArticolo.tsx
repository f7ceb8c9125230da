import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";

const articleArgs = { idArticolo: argument.id };
export type FormArticoloArgs = WindowArguments<typeof articleArgs>;

function prefetchLookups(): void {
  const select = api.articoli_select;
  for (const lookup of [
    select.get_unita_di_misura,
    select.get_categorie_articolo,
    select.get_linee,
    select.get_classificazioni,
    select.get_articoli_search,
    select.get_categorie_commerciali,
    select.get_sottocategorie_commerciali,
    api.general.get_iva_corrente,
  ]) {
    prefetchServerQuery(callDescriptor(lookup));
  }
}

// One form serves the three windows; its kind comes with the definition.
function FormArticoloPage(
  props: WindowPageProps<FormArticoloArgs | undefined, FormWindowProps>,
): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo articolo", update: "Modifica articolo", view: "Visualizza articolo" },
  page: FormArticoloPage,
  insertArgs: noArguments,
  storedArgs: articleArgs,
  canInsert: (p) => p.articoli.FORM_INSERT,
  canRead: (p) => p.articoli.FORM_GET_DATA,
  canUpdate: (p) => p.articoli.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: (args) => {
    prefetchLookups();
    prefetchServerQuery(callDescriptor(api.articoli_select.get_fornitori_articolo, args.idArticolo));
  },
});

export const NuovoArticolo = windows.insert;
export const ModificaArticolo = windows.update;
export const VisualizzaArticolo = windows.view;
