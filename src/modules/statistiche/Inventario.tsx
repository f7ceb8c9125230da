import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { today } from "../../tavix/temporal";
import { toOption } from "../../tavix/wire";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Inventario";

/** Whether the statistics entry is offered, and the window's guard. */
export const canOpenInventario = (p: PermissionTree): boolean => p.statistiche.VIEW;

function InventarioPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The stock valued at a date. */
export const Inventario = defineAppWindow({
  title: TITLE,
  guard: canOpenInventario,
  args: noArguments,
  page: InventarioPage,
  prefetch: () => {
    prefetchServerQuery(callDescriptor(api.articoli_select.get_classificazioni));
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.statistiche_inventario.get,
          today(),
          toOption<number>(null),
          toOption<string>(null),
        ),
      undefined,
      0,
      "statistiche-inventario",
    );
  },
});
