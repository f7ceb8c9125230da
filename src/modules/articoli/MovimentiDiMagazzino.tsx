import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { OPEN_DATE_RANGE, dateRangeArgument } from "../../tavix/dateRange";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { toOption } from "../../tavix/wire";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Movimenti di magazzino";

function MovimentiDiMagazzinoPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** One article's stock movements. */
export const MovimentiDiMagazzino = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.MOVIMENTI_DI_MAGAZZINO,
  args: { idArticolo: argument.id },
  page: MovimentiDiMagazzinoPage,
  prefetch: (args) => {
    prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.articoli_main_page.article_movements_table,
          args.idArticolo,
          toOption<number>(null),
          toOption<number>(null),
          dateRangeArgument(OPEN_DATE_RANGE),
        ),
      undefined,
      0,
      "articoli",
    );
  },
});
