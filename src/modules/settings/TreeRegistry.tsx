import { createMemo, createSignal, Show, type JSX } from "solid-js";
import {
  InputSelect,
  InputText,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { api, type TreeRegistryKind } from "../../tavix-api";
import type { SettingsTreeRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { wireText } from "../../tavix/wire";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { createEditorPopupState, SettingsEditorPopup } from "./SettingsEditorPopup";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import { canEditRegistries, prefetchRegistryTable } from "./registries";
import {
  createPopupSave,
  exportBaseName,
  RegistrySearch,
  RegistryToolbar,
  useRowActionsColumn,
} from "./registryParts";
import styles from "./Settings.module.css";

interface TreeRegistryProps {
  readonly title: string;
  readonly kind: TreeRegistryKind;
  /** The name of one entry, as in "Nuovo gruppo". */
  readonly singular: string;
}

interface TreeEntry {
  readonly id: number | null;
  readonly parentId: number;
  readonly name: string;
}

const DOMAIN = "anagrafiche";
export const ROOT_LABEL = "Radice";

/** "Nuovo" for a group, "Nuova" for the others. */
export const treeArticle = (singular: string): string => (singular === "Gruppo" ? "Nuovo" : "Nuova");

function TreeRegistryPage(props: WindowPageProps<undefined, TreeRegistryProps>): JSX.Element {
  const lower = (): string => props.singular.toLowerCase();
  const [search, setSearch] = createSignal("");
  const popup = createEditorPopupState<TreeEntry>();
  const [saving, runSave] = createPopupSave();
  const registry = api.settings_anagrafiche;

  const [source] = useTableStream(
    () => tableStreamDescriptor(registry.get_tree_registry_table, props.kind, search()),
    () => 0,
    DOMAIN,
  );
  // The parents come from the whole tree, whatever the table's search.
  const [, , , parentRows] = useTableStream(
    () => tableStreamDescriptor(registry.get_tree_registry_table, props.kind, ""),
    () => 0,
    DOMAIN,
  );
  const parentPairs = parentRows((row): [number, string] => [row.row_id, row.full_path.asString()]);
  const parents = createMemo((): readonly (readonly [number, string])[] => [
    [0, ROOT_LABEL],
    ...parentPairs(),
  ]);

  const getNode = useConnectedCall(registry.get_tree_registry_node);
  const insertNode = useConnectedCall(registry.insert_tree_registry);
  const updateNode = useConnectedCall(registry.update_tree_registry);
  const openNode = async (id: number): Promise<void> => {
    const call = getNode();
    if (!call) return;
    const loaded = await awaitOrNotify(call(props.kind, id));
    if (loaded.success)
      popup.setValue({
        id: loaded.value.id,
        parentId: loaded.value.parent_id,
        name: wireText(loaded.value.value),
      });
  };
  const blank = (): boolean => (popup.value()?.name ?? "").trim() === "";
  const save = async (): Promise<void> => {
    const node = popup.value();
    if (!node || blank()) return;
    const insert = insertNode();
    const update = updateNode();
    // An update only renames: a node never changes its parent.
    const id = node.id;
    const send =
      id === null
        ? insert && (() => insert(props.kind, node.parentId, node.name))
        : update && (() => update(props.kind, id, node.name));
    await runSave(popup, send);
  };
  const remove = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_tree_registry(props.kind, id),
    state: popup,
  });

  const exportCallbacks = tableExportCallbacks(
    exportBaseName(props.title),
    () => 0,
    (options, format) => registry.get_tree_registry_table_export(options, props.kind, search(), format),
  );
  const actionsColumn = useRowActionsColumn();
  const columns: TableColumns<SettingsTreeRowView> = {
    name: { title: "Nome", text: (row) => row.value.asString(), resizable: true },
    path: { title: "Percorso", text: (row) => row.full_path.asString(), resizable: true },
    actions: actionsColumn({
      deleteTitle: "Elimina elemento",
      name: (row) => row.value.asString(),
      onDelete: remove,
      onEdit: (id) => void openNode(id),
    }),
  };
  const display: ColumnDisplayProps[] = [
    { key: "name", width: "16rem" },
    { key: "path", width: 1, minWidth: "16rem" },
    { key: "actions", width: "7rem" },
  ];
  const isNew = (): boolean => popup.value()?.id == null;

  return (
    <Page>
      <PageSection>
        <RegistryToolbar
          title={props.title}
          newLabel={`${treeArticle(props.singular)} ${lower()}`}
          onNew={() => popup.setValue({ id: null, parentId: 0, name: "" })}
        />
        <SettingsEditorPopup
          state={popup}
          title={`${isNew() ? treeArticle(props.singular) : "Modifica"} ${lower()}`}
          size="medium"
          onSave={save}
          saveDisabled={blank()}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <Show when={isNew()}>
              <InputSelect<number>
                label="Livello superiore"
                items={parents()}
                itemMode="pair"
                value={popup.value()?.parentId ?? 0}
                onValueChange={(parentId) =>
                  popup.setValue((previous) => previous && { ...previous, parentId: parentId ?? 0 })
                }
              />
            </Show>
            <InputText
              label="Nome"
              required
              value={popup.value()?.name ?? ""}
              onValueChange={(name) => popup.setValue((previous) => previous && { ...previous, name })}
              onEnter={() => void save()}
            />
          </div>
        </SettingsEditorPopup>
      </PageSection>
      <RegistrySearch label="Cerca" onSearch={setSearch} />
      <VantrelVirtualTable
        source={source}
        columns={columns}
        columnsDisplayProps={display}
        sticky
        exportCallbacks={exportCallbacks}
      />
    </Page>
  );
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
