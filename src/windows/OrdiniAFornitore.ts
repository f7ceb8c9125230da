import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenOrdiniAFornitore = (p: PermissionTree): boolean =>
  p.fornitori.ordini.LIST || p.fornitori.carico.LIST;

export const OrdiniAFornitore = placeholderWindow("Ordini a fornitore", canOpenOrdiniAFornitore);
