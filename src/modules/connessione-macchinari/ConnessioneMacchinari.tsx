import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { anyFlag, defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Connessione macchinari";

/** Whether the section is offered, and the guard of every machine window: any machine flag. */
export const canOpenConnessioneMacchinari = (p: PermissionTree): boolean => anyFlag(p.impianti);

function ConnessioneMacchinariPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The plants' section page. */
export const ConnessioneMacchinari = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: noArguments,
  page: ConnessioneMacchinariPage,
});
