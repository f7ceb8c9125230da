import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument, type WindowArguments } from "../../windows/windowArguments";

const bomArgs = {
  idProduzione: argument.id,
  /** "avvia": check the materials and start; "update": a production in progress. */
  kind: argument.oneOf("avvia", "update"),
};
export type DistintaBaseProduzioneArgs = WindowArguments<typeof bomArgs>;

const titleOf = (args: DistintaBaseProduzioneArgs | undefined): string =>
  args?.kind === "avvia" ? "Avvia produzione" : "Distinta produzione";

/** The flag each kind of the window needs. */
const allowed = (p: PermissionTree, args: DistintaBaseProduzioneArgs | undefined): boolean =>
  args?.kind === "avvia"
    ? p.produzione.AVVIA_PRODUZIONE
    : args?.kind === "update" && p.produzione.PRODUZIONE_IN_CORSO;

function DistintaBaseProduzionePage(props: WindowPageProps<DistintaBaseProduzioneArgs>): JSX.Element {
  return <PendingPage title={titleOf(props.args)} />;
}

/** A production's bill of materials: to start it, or to follow it while in progress. */
export const DistintaBaseProduzione = defineAppWindow({
  title: titleOf,
  guard: allowed,
  args: bomArgs,
  page: DistintaBaseProduzionePage,
  prefetch: (args) =>
    prefetchServerQuery(callDescriptor(api.produzione_main_page.get_distinta_base, args.idProduzione)),
});
