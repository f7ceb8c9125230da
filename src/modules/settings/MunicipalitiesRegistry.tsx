import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

const TITLE = "Comuni";

function MunicipalitiesRegistryPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The municipalities registry. */
export const MunicipalitiesRegistry = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: MunicipalitiesRegistryPage,
  prefetch: () =>
    prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_municipalities_table, "")),
});
