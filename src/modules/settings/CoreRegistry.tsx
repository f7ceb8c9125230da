import { createSignal, For, Match, Switch, type JSX } from "solid-js";
import {
  InputCheckbox,
  InputNumber,
  InputText,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { useMunicipalitySelect } from "../../selects/applicationSelects";
import type { TableExportFormat } from "../../tavix-api/types";
import type { TableStreamCall } from "../../tables/table-stream-registry";
import { useConnectedCall } from "../../tavix/directCall";
import { tableExportCallbacks, type TableExportFunction } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { createEditorPopupState, SettingsEditorPopup } from "./SettingsEditorPopup";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import { canEditRegistries, prefetchRegistryTable } from "./registries";
import {
  createPopupSave,
  integerOrZero,
  RegistrySearch,
  RegistryToolbar,
  useRowActionsColumn,
} from "./registryParts";
import styles from "./Settings.module.css";

type FormValue = string | number | boolean | null;
/** The record a core registry's popup edits: the id (null for a new one) and its fields. */
export type CoreRecord = { readonly id: number | null } & Record<string, FormValue>;

/** One input of the popup, bound to a key of the record. */
export interface CoreField {
  readonly label: string;
  readonly key: string;
  /** text by default; integer inputs store 0 when cleared; municipality is the shared select (an id or null). */
  readonly kind?: "text" | "integer" | "checkbox" | "municipality";
  readonly required?: boolean;
}

export interface CoreColumn<Row> {
  readonly key: string;
  readonly title: string;
  readonly text: (row: Row) => string;
  readonly width: string | number;
  readonly minWidth?: string;
}

type Call<A extends unknown[], R> = (...args: A) => Promise<R>;

/** What tells one core registry from the others. */
export interface CoreRegistryDefinition<
  Row extends { readonly row_id: number },
  R extends CoreRecord,
  W = unknown,
  S = unknown,
> {
  readonly title: string;
  /** The singular with its article, as in "comune": "Nuovo comune", "Modifica comune". */
  readonly newTitle: string;
  readonly editTitle: string;
  readonly deleteTitle: string;
  readonly exportName: string;
  readonly size: "medium" | "large";
  /** The search card's label; none for a registry whose stream takes no search. */
  readonly searchLabel?: string;
  readonly fields: readonly CoreField[];
  /** The field whose blank text keeps the save from running. */
  readonly requiredKey: keyof R & string;
  readonly blank: () => R;
  readonly table: (search: string) => TableStreamCall<Row>;
  readonly exportTable: (
    options: { readonly order_by: number },
    search: string,
    format: TableExportFormat,
  ) => ReturnType<TableExportFunction>;
  readonly columns: readonly CoreColumn<Row>[];
  readonly rowName: (row: Row) => string;
  /** Rows the server does not let users edit or delete: their buttons are disabled. */
  readonly rowEditable?: (row: Row) => boolean;
  /** The generated endpoints that read and save one record, and the record's wire forms. */
  readonly loadEndpoint: Call<[id: number], W>;
  readonly fromWire: (wire: W) => R;
  readonly saveEndpoint: Call<[record: S], unknown>;
  readonly toWire: (record: R) => S;
  readonly remove: Call<[id: number], unknown>;
}

/** The shared municipality select, made where the popup (and its overlay host) shows it. */
function MunicipalityField(props: {
  readonly label: string;
  readonly value: number | null;
  readonly onValueChange: (id: number | null) => void;
}): JSX.Element {
  const MunicipalitySelect = useMunicipalitySelect();
  return MunicipalitySelect({
    label: props.label,
    get value() {
      return props.value;
    },
    onValueChange: (id: number | null) => props.onValueChange(id),
  });
}

function CoreRegistryPage<Row extends { readonly row_id: number }, R extends CoreRecord, W, S>(props: {
  readonly definition: CoreRegistryDefinition<Row, R, W, S>;
}): JSX.Element {
  const d = props.definition;
  const [search, setSearch] = createSignal("");
  const popup = createEditorPopupState<R>();
  const [saving, runSave] = createPopupSave();
  const load = useConnectedCall(d.loadEndpoint);
  const store = useConnectedCall(d.saveEndpoint);

  const open = async (id: number): Promise<void> => {
    const call = load();
    if (!call) return;
    const loaded = await awaitOrNotify(call(id));
    if (loaded.success) popup.setValue(d.fromWire(loaded.value));
  };
  const edit = (key: string, value: FormValue): void =>
    void popup.setValue((previous) => previous && { ...previous, [key]: value });
  // The save stays enabled; a blank required text only keeps it from running.
  const save = async (): Promise<void> => {
    const record = popup.value();
    const call = store();
    if (!record || String(record[d.requiredKey] ?? "").trim() === "" || !call) return;
    await runSave(popup, () => call(d.toWire(record)));
  };
  const remove = useBroadcastDelete({ domain: "anagrafiche", remove: (id) => d.remove(id), state: popup });

  const [source] = useTableStream(
    () => d.table(search()),
    () => 0,
    "anagrafiche",
  );
  const exportCallbacks = tableExportCallbacks(
    d.exportName,
    () => 0,
    (options, format) => d.exportTable(options, search(), format),
  );
  const actionsColumn = useRowActionsColumn();
  const columns: TableColumns<Row> = Object.fromEntries([
    ...d.columns.map((c) => [c.key, { title: c.title, text: c.text, resizable: true }] as const),
    [
      "actions",
      actionsColumn<Row>({
        deleteTitle: d.deleteTitle,
        name: d.rowName,
        locked: d.rowEditable && ((row) => !d.rowEditable?.(row)),
        onDelete: remove,
        onEdit: (id) => void open(id),
      }),
    ],
  ]) as TableColumns<Row>;
  const display: ColumnDisplayProps[] = [
    ...d.columns.map((c) => ({ key: c.key, width: c.width, minWidth: c.minWidth })),
    { key: "actions", width: "7rem" },
  ];
  const value = (key: string): FormValue => popup.value()?.[key] ?? null;

  return (
    <Page>
      <PageSection>
        <RegistryToolbar title={d.title} newLabel={d.newTitle} onNew={() => popup.setValue(d.blank())} />
        <SettingsEditorPopup
          state={popup}
          title={popup.value()?.id == null ? d.newTitle : d.editTitle}
          size={d.size}
          onSave={save}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <For each={d.fields}>
              {(field) => (
                <Switch
                  fallback={
                    <InputText
                      label={field.label}
                      required={field.required}
                      value={String(value(field.key) ?? "")}
                      onValueChange={(text) => edit(field.key, text)}
                    />
                  }
                >
                  <Match when={field.kind === "integer"}>
                    <InputNumber
                      label={field.label}
                      integer
                      value={value(field.key) as number | null}
                      onValueChange={(n) => edit(field.key, integerOrZero(n))}
                    />
                  </Match>
                  <Match when={field.kind === "checkbox"}>
                    <InputCheckbox
                      label={field.label}
                      checked={value(field.key) === true}
                      onValueChange={(checked) => edit(field.key, checked === true)}
                    />
                  </Match>
                  <Match when={field.kind === "municipality"}>
                    <MunicipalityField
                      label={field.label}
                      value={value(field.key) as number | null}
                      onValueChange={(id) => edit(field.key, id)}
                    />
                  </Match>
                </Switch>
              )}
            </For>
          </div>
        </SettingsEditorPopup>
      </PageSection>
      {d.searchLabel !== undefined && <RegistrySearch label={d.searchLabel} onSearch={setSearch} />}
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

/** The window of a registry with a form of its own. */
export function createCoreRegistryWindow<Row extends { readonly row_id: number }, R extends CoreRecord, W, S>(
  definition: CoreRegistryDefinition<Row, R, W, S>,
) {
  return defineAppWindow({
    title: definition.title,
    guard: canEditRegistries,
    args: noArguments,
    page: () => <CoreRegistryPage definition={definition} />,
    prefetch: () => prefetchRegistryTable(definition.table("")),
  });
}
