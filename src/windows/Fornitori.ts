import { placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenFornitori = (p: PermissionTree): boolean => p.fornitori.LIST;

export const Fornitori = placeholderWindow("Fornitori", canOpenFornitori);
