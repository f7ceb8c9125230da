import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Controllo qualità";

function ControlloQualitaPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The final quality control of a production. */
export const ControlloQualita = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.CONTROLLO_QUALITA,
  args: { idProduzione: argument.id },
  page: ControlloQualitaPage,
  prefetch: (args) =>
    prefetchServerQuery(callDescriptor(api.produzione_controllo_qualita.get_controlli, args.idProduzione)),
});
