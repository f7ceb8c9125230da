import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Rettifica giacenza";

/** The reads both stock-count windows start from: the articles and the stock locations. */
export function prefetchStockCountLookups(): void {
  prefetchServerQuery(callDescriptor(api.articoli_select.get_articoli_search));
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
}

function RettificaGiacenzaPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

export const RettificaGiacenza = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.RETTIFICA,
  args: noArguments,
  page: RettificaGiacenzaPage,
  prefetch: prefetchStockCountLookups,
});
