import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Produzione";

/** Whether the section is offered, and the window's guard. */
export const canOpenProduzione = (p: PermissionTree): boolean => p.produzione.LIST;

function ProduzionePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The production section page. */
export const Produzione = defineAppWindow({
  title: TITLE,
  guard: canOpenProduzione,
  args: noArguments,
  page: ProduzionePage,
});
