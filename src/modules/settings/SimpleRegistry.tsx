import { createSignal, type JSX } from "solid-js";
import { InputText, Page, PageSection, type ColumnDisplayProps, type TableColumns } from "@vantrel/plinthkit";
import { api, type SimpleRegistryKind } from "../../tavix-api";
import type { SettingsLabelRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { toOption, wireText } from "../../tavix/wire";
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

interface SimpleRegistryProps {
  readonly title: string;
  readonly kind: SimpleRegistryKind;
  /** The name of one entry, as in "Nuova ubicazione". */
  readonly singular: string;
}

interface SimpleEntry {
  readonly id: number | null;
  readonly value: string;
}

const DOMAIN = "anagrafiche";

function SimpleRegistryPage(props: WindowPageProps<undefined, SimpleRegistryProps>): JSX.Element {
  const lower = (): string => props.singular.toLowerCase();
  const [search, setSearch] = createSignal("");
  const popup = createEditorPopupState<SimpleEntry>();
  const [saving, runSave] = createPopupSave();
  const registry = api.settings_anagrafiche;

  const getEntry = useConnectedCall(registry.get_simple_registry_entry);
  const saveEntry = useConnectedCall(registry.save_simple_registry);
  const openEntry = async (id: number): Promise<void> => {
    const call = getEntry();
    if (!call) return;
    const loaded = await awaitOrNotify(call(props.kind, id));
    if (loaded.success) popup.setValue({ id: loaded.value.id, value: wireText(loaded.value.value) });
  };
  const blank = (): boolean => (popup.value()?.value ?? "").trim() === "";
  const save = async (): Promise<void> => {
    const entry = popup.value();
    const call = saveEntry();
    if (!entry || blank() || !call) return;
    // The text goes as typed: only the blank check trims it.
    await runSave(popup, () => call(props.kind, toOption(entry.id), entry.value));
  };
  const remove = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_simple_registry(props.kind, id),
    state: popup,
  });

  const [source] = useTableStream(
    () => tableStreamDescriptor(registry.get_simple_registry_table, props.kind, search()),
    () => 0,
    DOMAIN,
  );
  const exportCallbacks = tableExportCallbacks(
    exportBaseName(props.title),
    () => 0,
    (options, format) => registry.get_simple_registry_table_export(options, props.kind, search(), format),
  );
  const actionsColumn = useRowActionsColumn();
  const columns: TableColumns<SettingsLabelRowView> = {
    value: { title: props.singular, text: (row) => row.value.asString(), resizable: true },
    actions: actionsColumn({
      deleteTitle: `Elimina ${lower()}`,
      name: (row) => row.value.asString(),
      onDelete: remove,
      onEdit: (id) => void openEntry(id),
    }),
  };
  const display: ColumnDisplayProps[] = [
    { key: "value", width: 1, minWidth: "12rem" },
    { key: "actions", width: "7rem" },
  ];

  return (
    <Page>
      <PageSection>
        <RegistryToolbar
          title={props.title}
          newLabel={`Nuova ${lower()}`}
          onNew={() => popup.setValue({ id: null, value: "" })}
        />
        <SettingsEditorPopup
          state={popup}
          title={`${popup.value()?.id == null ? "Nuova" : "Modifica"} ${lower()}`}
          size="small"
          onSave={save}
          saveDisabled={blank()}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText
              label={props.singular}
              required
              value={popup.value()?.value ?? ""}
              onValueChange={(value) => popup.setValue((previous) => previous && { ...previous, value })}
              onEnter={() => void save()}
            />
          </div>
        </SettingsEditorPopup>
      </PageSection>
      <RegistrySearch label={`Cerca ${lower()}`} onSearch={setSearch} />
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
