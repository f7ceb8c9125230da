import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

const TITLE = "Agenti";

function AgentsRegistryPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The sales agents registry. */
export const AgentsRegistry = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: AgentsRegistryPage,
  prefetch: () => prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_agents_table, "")),
});
