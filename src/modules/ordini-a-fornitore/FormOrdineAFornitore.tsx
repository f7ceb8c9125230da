import type { JSX } from "solid-js";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, optional, type WindowArguments } from "../../windows/windowArguments";

/** For a new order, `idOrdine` is the supplier whose automatic proposal fills it. */
const newOrderArgs = { idOrdine: optional(argument.id) };
const orderArgs = { idOrdine: argument.id };
export type FormOrdineAFornitoreArgs = WindowArguments<typeof newOrderArgs>;

// One form serves the three windows; its kind comes with the definition.
function FormOrdineAFornitorePage(
  props: WindowPageProps<FormOrdineAFornitoreArgs, FormWindowProps>,
): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: {
    insert: "Nuovo ordine a fornitore",
    update: "Modifica ordine a fornitore",
    view: "Visualizza ordine a fornitore",
  },
  page: FormOrdineAFornitorePage,
  insertArgs: newOrderArgs,
  storedArgs: orderArgs,
  canInsert: (p) => p.fornitori.ordini.FORM_INSERT,
  canRead: (p) => p.fornitori.ordini.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.ordini.FORM_UPDATE,
});

export const NuovoOrdineAFornitore = windows.insert;
export const ModificaOrdineAFornitore = windows.update;
export const VisualizzaOrdineAFornitore = windows.view;
