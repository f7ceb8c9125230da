import type { JSX } from "solid-js";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";

const customerArgs = { idCliente: argument.id };
export type FormClienteArgs = WindowArguments<typeof customerArgs>;

// One form serves the three windows; its kind comes with the definition.
function FormClientePage(props: WindowPageProps<FormClienteArgs | undefined, FormWindowProps>): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo cliente", update: "Modifica cliente", view: "Visualizza cliente" },
  page: FormClientePage,
  insertArgs: noArguments,
  storedArgs: customerArgs,
  canInsert: (p) => p.clienti.FORM_INSERT,
  canRead: (p) => p.clienti.FORM_GET_DATA,
  canUpdate: (p) => p.clienti.FORM_UPDATE,
});

export const NuovoCliente = windows.insert;
export const ModificaCliente = windows.update;
export const VisualizzaCliente = windows.view;
