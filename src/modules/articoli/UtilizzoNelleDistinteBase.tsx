import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Utilizzo nelle distinte base";

function UtilizzoNelleDistinteBasePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The articles whose bills of materials use a given article. */
export const UtilizzoNelleDistinteBase = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.UTILIZZO_NELLE_DISTINTE_BASE,
  args: { idArticolo: argument.id },
  page: UtilizzoNelleDistinteBasePage,
  prefetch: (args) =>
    prefetchTableStream(
      () => tableStreamDescriptor(api.articoli_main_page.get_utilizzo_nelle_distinte_base, args.idArticolo),
      undefined,
      0,
      "articoli",
    ),
});
