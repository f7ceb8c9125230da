import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenInventario = (p: PermissionTree): boolean => p.statistiche.VIEW;

export const Inventario = placeholderWindow("Inventario", canOpenInventario);
