import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { anyFlag } from "../../windows/defineAppWindow";

/** Whether the section is offered, and the guard of every machine window: any machine flag. */
export const canOpenConnessioneMacchinari = (p: PermissionTree): boolean => anyFlag(p.impianti);
