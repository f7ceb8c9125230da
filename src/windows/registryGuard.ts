import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** The registries of the "Anagrafiche" menu all need this one flag. */
export const canEditRegistries = (permissions: PermissionTree): boolean =>
  permissions.impostazioni.ANAGRAFICHE;
