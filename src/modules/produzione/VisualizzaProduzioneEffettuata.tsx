import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Produzione effettuata";

function VisualizzaProduzioneEffettuataPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** A completed production, read-only; the stock operation details open it too. */
export const VisualizzaProduzioneEffettuata = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.LIST,
  args: { idProduzione: argument.id },
  page: VisualizzaProduzioneEffettuataPage,
  prefetch: (args) =>
    prefetchServerQuery(callDescriptor(api.produzione_main_page.get_dati_produzione, args.idProduzione)),
});
