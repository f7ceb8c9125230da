import type { JSX } from "solid-js";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";

const supplierArgs = { idFornitore: argument.id };
export type FormFornitoreArgs = WindowArguments<typeof supplierArgs>;

// One form serves the three windows; its kind comes with the definition.
function FormFornitorePage(
  props: WindowPageProps<FormFornitoreArgs | undefined, FormWindowProps>,
): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo fornitore", update: "Modifica fornitore", view: "Visualizza fornitore" },
  page: FormFornitorePage,
  insertArgs: noArguments,
  storedArgs: supplierArgs,
  canInsert: (p) => p.fornitori.FORM_INSERT,
  canRead: (p) => p.fornitori.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.FORM_UPDATE,
});

export const NuovoFornitore = windows.insert;
export const ModificaFornitore = windows.update;
export const VisualizzaFornitore = windows.view;
