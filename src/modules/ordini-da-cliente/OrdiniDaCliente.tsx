import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Ordini da cliente";

/** Whether the section is offered, and the window's guard: its order tabs or its shipment tabs. */
export const canOpenOrdiniDaCliente = (p: PermissionTree): boolean =>
  p.clienti.ordini.LIST || p.clienti.scarico.LIST;

function OrdiniDaClientePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The customer orders' section page, with the orders and the shipments. */
export const OrdiniDaCliente = defineAppWindow({
  title: TITLE,
  guard: canOpenOrdiniDaCliente,
  args: noArguments,
  page: OrdiniDaClientePage,
});
