import type { JSX } from "solid-js";
import { api, type SimpleRegistryKind } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

interface SimpleRegistryProps {
  readonly title: string;
  readonly kind: SimpleRegistryKind;
  /** The name of one entry, as in "Nuova ubicazione". */
  readonly singular: string;
}

function SimpleRegistryPage(props: WindowPageProps<undefined, SimpleRegistryProps>): JSX.Element {
  return <PendingPage title={props.title} />;
}

/** The window of a registry whose entries are one text each. */
export function createSimpleRegistryWindow(title: string, kind: SimpleRegistryKind, singular: string) {
  return defineAppWindow({
    title,
    guard: canEditRegistries,
    args: noArguments,
    page: SimpleRegistryPage,
    prefetch: () =>
      prefetchRegistryTable(
        tableStreamDescriptor(api.settings_anagrafiche.get_simple_registry_table, kind, ""),
      ),
    defaultProps: { title, kind, singular },
  });
}

export const LocationsRegistry = createSimpleRegistryWindow(
  "Ubicazioni",
  { variant: "Locations" },
  "Ubicazione",
);
export const ArticleCategoriesRegistry = createSimpleRegistryWindow(
  "Categorie articoli",
  { variant: "ArticleCategories" },
  "Categoria",
);
export const ArticleLinesRegistry = createSimpleRegistryWindow(
  "Linee articoli",
  { variant: "ArticleLines" },
  "Linea",
);
