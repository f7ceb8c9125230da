import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenClienti = (p: PermissionTree): boolean => p.clienti.LIST;

export const Clienti = placeholderWindow("Clienti", canOpenClienti);
