import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, type WindowArguments } from "../../windows/windowArguments";

/** A new shipment belongs to one customer order. */
const newShipmentArgs = { idOrdineDaCliente: argument.id };
const shipmentArgs = { idScarico: argument.id };
export type FormScaricoOrdineDaClienteArgs =
  WindowArguments<typeof newShipmentArgs> | WindowArguments<typeof shipmentArgs>;

function prefetchLookups(): void {
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
  prefetchServerQuery(callDescriptor(api.general.get_tipi_documento));
}

// One form serves the three windows; its kind comes with the definition.
function FormScaricoPage(
  props: WindowPageProps<FormScaricoOrdineDaClienteArgs, FormWindowProps>,
): JSX.Element {
  return <PendingPage title={props.title} />;
}

const windows = defineFormWindows({
  titles: {
    insert: "Scarico ordine da cliente",
    update: "Modifica scarico ordine da cliente",
    view: "Visualizza scarico ordine da cliente",
  },
  page: FormScaricoPage,
  insertArgs: newShipmentArgs,
  storedArgs: shipmentArgs,
  canInsert: (p) => p.clienti.scarico.FORM_INSERT,
  canRead: (p) => p.clienti.scarico.FORM_GET_DATA,
  canUpdate: (p) => p.clienti.scarico.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: prefetchLookups,
});

export const InsertScaricoOrdineDaCliente = windows.insert;
export const UpdateScaricoOrdineDaCliente = windows.update;
/** Also opened from the details of a stock operation of kind CustomerShipment. */
export const ViewScaricoOrdineDaCliente = windows.view;
