import type { JSX } from "solid-js";
import { api, type TreeRegistryKind } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

interface TreeRegistryProps {
  readonly title: string;
  readonly kind: TreeRegistryKind;
  /** The name of one entry, as in "Nuovo gruppo". */
  readonly singular: string;
}

function TreeRegistryPage(props: WindowPageProps<undefined, TreeRegistryProps>): JSX.Element {
  return <PendingPage title={props.title} />;
}

/** The window of a registry whose entries are named nodes under a parent. */
export function createTreeRegistryWindow(title: string, kind: TreeRegistryKind, singular: string) {
  return defineAppWindow({
    title,
    guard: canEditRegistries,
    args: noArguments,
    page: TreeRegistryPage,
    prefetch: () =>
      prefetchRegistryTable(
        tableStreamDescriptor(api.settings_anagrafiche.get_tree_registry_table, kind, ""),
      ),
    defaultProps: { title, kind, singular },
  });
}

export const CustomerGroupsRegistry = createTreeRegistryWindow(
  "Gruppi clienti",
  { variant: "CustomerGroups" },
  "Gruppo",
);
export const CustomerClassificationsRegistry = createTreeRegistryWindow(
  "Classificazione clienti",
  { variant: "CustomerClassifications" },
  "Classificazione",
);
export const ArticleClassificationsRegistry = createTreeRegistryWindow(
  "Classificazione articoli",
  { variant: "ArticleClassifications" },
  "Classificazione",
);
