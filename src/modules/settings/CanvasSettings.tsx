import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

const TITLE = "Canvas";

function CanvasSettingsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The canvases: dated discount campaigns over named lists, which its editor offers. */
export const CanvasSettings = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: CanvasSettingsPage,
  prefetch: () => {
    const registry = api.settings_anagrafiche;
    prefetchRegistryTable(tableStreamDescriptor(registry.get_canvases_table));
    prefetchRegistryTable(tableStreamDescriptor(registry.get_named_lists_table, { variant: "Customers" }));
    prefetchRegistryTable(tableStreamDescriptor(registry.get_named_lists_table, { variant: "Articles" }));
  },
});
