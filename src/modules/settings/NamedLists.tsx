import type { JSX } from "solid-js";
import { api, type NamedListKind } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

interface NamedListsProps {
  readonly title: string;
  readonly kind: NamedListKind;
  /** The name of one member: "cliente" or "articolo". */
  readonly memberLabel: string;
}

function NamedListsPage(props: WindowPageProps<undefined, NamedListsProps>): JSX.Element {
  return <PendingPage title={props.title} />;
}

/** The window of the named lists of one kind. */
export function createNamedListsWindow(title: string, kind: NamedListKind, memberLabel: string) {
  return defineAppWindow({
    title,
    guard: canEditRegistries,
    args: noArguments,
    page: NamedListsPage,
    prefetch: () =>
      prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_named_lists_table, kind)),
    defaultProps: { title, kind, memberLabel },
  });
}

export const CustomerLists = createNamedListsWindow("Liste clienti", { variant: "Customers" }, "cliente");
export const ArticleLists = createNamedListsWindow("Liste articoli", { variant: "Articles" }, "articolo");
