import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Gestione utenti";

/** Whether the account menu offers user management, and the window's guard. */
export const canOpenUserManagement = (p: PermissionTree): boolean =>
  p.gestione_utenti.VIEW || p.gestione_utenti.MANAGE;

function UserManagementPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The server's users and their permissions. */
export const UserManagement = defineAppWindow({
  title: TITLE,
  guard: canOpenUserManagement,
  args: noArguments,
  page: UserManagementPage,
  prefetch: () => {
    prefetchTableStream(
      () => tableStreamDescriptor(api.gestione_utenti.get_users_table),
      undefined,
      0,
      "users",
    );
    prefetchServerQuery(callDescriptor(api.gestione_utenti.get_permissions));
  },
});
