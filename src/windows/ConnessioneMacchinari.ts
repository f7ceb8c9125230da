import { anyFlag, placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenConnessioneMacchinari = (p: PermissionTree): boolean => anyFlag(p.impianti);

export const ConnessioneMacchinari = placeholderWindow(
  "Connessione macchinari",
  canOpenConnessioneMacchinari,
);
