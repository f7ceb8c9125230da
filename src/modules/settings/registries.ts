import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import type { TableStreamCall } from "../../tables/table-stream-registry";

/** The registries of the "Anagrafiche" menu all need this one flag. */
export const canEditRegistries = (permissions: PermissionTree): boolean =>
  permissions.impostazioni.ANAGRAFICHE;

/** Starts a registry's list as its window shows it first: no search text, unsorted. */
export function prefetchRegistryTable<T>(call: TableStreamCall<T>): void {
  prefetchTableStream(() => call, undefined, 0, "anagrafiche");
}
