import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

const TITLE = "Categorie commerciali articoli";

function CommercialCategoriesPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The commercial categories of articles with their subcategories. */
export const CommercialCategories = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: CommercialCategoriesPage,
  prefetch: () =>
    prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_commercial_categories_table)),
});
