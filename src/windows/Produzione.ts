import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenProduzione = (p: PermissionTree): boolean => p.produzione.LIST;

export const Produzione = placeholderWindow("Produzione", canOpenProduzione);
