import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { toOption } from "../../tavix/wire";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Articoli";

/** Whether the section is offered, and the window's guard. */
export const canOpenArticoli = (p: PermissionTree): boolean => p.articoli.LIST;

function ArticoliPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The articles area's section page. */
export const Articoli = defineAppWindow({
  title: TITLE,
  guard: canOpenArticoli,
  args: noArguments,
  page: ArticoliPage,
  prefetch: () =>
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.articoli_main_page.get_articoli,
          toOption<number>(null),
          toOption<string>(null),
        ),
      undefined,
      0,
      "articoli",
    ),
});
