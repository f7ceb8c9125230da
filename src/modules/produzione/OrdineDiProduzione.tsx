import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Nuovo ordine di produzione";

function OrdineDiProduzionePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** Queues a production order for an article. */
export const OrdineDiProduzione = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.ORDINE_DI_PRODUZIONE,
  args: noArguments,
  page: OrdineDiProduzionePage,
  prefetch: () => prefetchServerQuery(callDescriptor(api.articoli_select.get_articoli_search)),
});
