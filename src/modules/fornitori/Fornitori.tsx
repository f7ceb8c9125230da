import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Fornitori";

/** Whether the section is offered, and the window's guard. */
export const canOpenFornitori = (p: PermissionTree): boolean => p.fornitori.LIST;

function FornitoriPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The supplier registry's section page. */
export const Fornitori = defineAppWindow({
  title: TITLE,
  guard: canOpenFornitori,
  args: noArguments,
  page: FornitoriPage,
  prefetch: () =>
    prefetchTableStream(
      () => tableStreamDescriptor(api.fornitori_main_page.get_fornitori, ""),
      undefined,
      0,
      "fornitori",
    ),
});
