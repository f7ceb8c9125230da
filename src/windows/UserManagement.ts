import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenUserManagement = (p: PermissionTree): boolean =>
  p.gestione_utenti.VIEW || p.gestione_utenti.MANAGE;

export const UserManagement = placeholderWindow("Gestione utenti", canOpenUserManagement);
