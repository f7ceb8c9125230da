import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenOrdiniDaCliente = (p: PermissionTree): boolean =>
  p.clienti.ordini.LIST || p.clienti.scarico.LIST;

export const OrdiniDaCliente = placeholderWindow("Ordini da cliente", canOpenOrdiniDaCliente);
