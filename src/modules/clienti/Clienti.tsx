import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Clienti";

/** Whether the section is offered, and the window's guard. */
export const canOpenClienti = (p: PermissionTree): boolean => p.clienti.LIST;

function ClientiPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The customer registry's section page. */
export const Clienti = defineAppWindow({
  title: TITLE,
  guard: canOpenClienti,
  args: noArguments,
  page: ClientiPage,
});
