import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { prefetchStockCountLookups } from "./RettificaGiacenza";

const TITLE = "Inventario articoli da file";

function RettificaGiacenzaDaFilePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

export const RettificaGiacenzaDaFile = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.RETTIFICA_MASSIVA,
  args: noArguments,
  page: RettificaGiacenzaDaFilePage,
  prefetch: prefetchStockCountLookups,
});
