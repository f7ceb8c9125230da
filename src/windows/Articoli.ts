import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenArticoli = (p: PermissionTree): boolean => p.articoli.LIST;

export const Articoli = placeholderWindow("Articoli", canOpenArticoli);
