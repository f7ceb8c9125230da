import { createEffect, createMemo, createSignal, onCleanup, untrack, type JSX } from "solid-js";
import {
  Button,
  Dialog,
  InputCheckbox,
  InputText,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { api, type NamedListKind } from "../../tavix-api";
import type { SettingsLabelRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { toOption, wireText } from "../../tavix/wire";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelTable } from "../../tables/VantrelTable";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import {
  candidatesComplete,
  chooseAll,
  effectiveSelection,
  selectedIds,
  shownCandidates,
  type Candidate,
} from "./namedListMembers";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import { canEditRegistries, prefetchRegistryTable } from "./registries";
import { exportBaseName, RegistryToolbar, useRowActionsColumn } from "./registryParts";
import styles from "./Settings.module.css";

interface NamedListsProps {
  readonly title: string;
  readonly kind: NamedListKind;
  /** The name of one member: "cliente" or "articolo". */
  readonly memberLabel: string;
}

const DOMAIN = "anagrafiche";
const LOADING_REDRAW_MS = 250;

function NamedListsPage(props: WindowPageProps<undefined, NamedListsProps>): JSX.Element {
  const registry = api.settings_anagrafiche;
  const [open, setOpen] = createSignal(false);
  const [listId, setListId] = createSignal<number | null>(null);
  const [name, setName] = createSignal("");
  const [search, setSearch] = createSignal("");
  const [choices, setChoices] = createSignal<ReadonlyMap<number, boolean>>(new Map());
  const [saving, setSaving] = createSignal(false);

  const edit = (id: number | null, listName: string): void => {
    setListId(id);
    setName(listName);
    setSearch("");
    setChoices(new Map());
    setOpen(true);
  };
  // The candidates exist only while the editor is open.
  const [members, , , memberRows] = useTableStream(
    () =>
      open()
        ? tableStreamDescriptor(registry.get_named_list_members_table, props.kind, toOption(listId()))
        : null,
    () => 0,
    DOMAIN,
  );
  const candidates = memberRows((row): Candidate => ({
    id: row.row_id,
    selected: row.selected,
    label: row.label.asString(),
    detail: row.detail.asString(),
  }));
  const complete = (): boolean =>
    candidatesComplete(members()?.initialPage.count ?? null, candidates().length);
  const shown = createMemo(() => shownCandidates(candidates(), search()));
  // The table draws every row it is given again: while the candidates arrive it takes them at most
  // every LOADING_REDRAW_MS, so that a list of thousands is not drawn once per batch.
  const [tableRows, setTableRows] = createSignal<readonly Candidate[]>([]);
  let redraw: ReturnType<typeof setTimeout> | undefined;
  const drawNow = (): void => {
    clearTimeout(redraw);
    redraw = undefined;
    setTableRows(shown());
  };
  createEffect(() => {
    shown();
    if (complete() || untrack(tableRows).length === 0) drawNow();
    else redraw ??= setTimeout(drawNow, LOADING_REDRAW_MS);
  });
  onCleanup(() => clearTimeout(redraw));
  const selectedCount = createMemo(() => candidates().filter((c) => effectiveSelection(c, choices())).length);
  const choose = (id: number, selected: boolean): void =>
    void setChoices((previous) => new Map(previous).set(id, selected));

  const getList = useConnectedCall(registry.get_named_list);
  const saveList = useConnectedCall(registry.save_named_list);
  const openList = async (id: number): Promise<void> => {
    const call = getList();
    if (!call) return;
    const loaded = await awaitOrNotify(call(props.kind, id));
    if (loaded.success) edit(loaded.value.id, wireText(loaded.value.name));
  };
  const saveDisabled = (): boolean => name().trim() === "" || !complete();
  const save = async (): Promise<void> => {
    const call = saveList();
    if (saveDisabled() || !call || saving()) return;
    setSaving(true);
    try {
      const saved = await awaitOrNotify(
        call(props.kind, toOption(listId()), name(), selectedIds(candidates(), choices())),
      );
      if (saved.success) setOpen(false);
    } finally {
      setSaving(false);
    }
  };
  const remove = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_named_list(props.kind, id),
  });
  const removeList = async (id: number): Promise<void> => {
    if ((await remove(id)) && listId() === id) setOpen(false);
  };

  const [source] = useTableStream(
    () => tableStreamDescriptor(registry.get_named_lists_table, props.kind),
    () => 0,
    DOMAIN,
  );
  const exportCallbacks = tableExportCallbacks(
    exportBaseName(props.title),
    () => 0,
    (options, format) => registry.get_named_lists_table_export(options, props.kind, format),
  );
  const actionsColumn = useRowActionsColumn();
  const columns: TableColumns<SettingsLabelRowView> = {
    name: { title: "Nome", text: (row) => row.value.asString(), resizable: true },
    actions: actionsColumn({
      deleteTitle: "Elimina lista",
      name: (row) => row.value.asString(),
      onDelete: removeList,
      onEdit: (id) => void openList(id),
    }),
  };
  const display: ColumnDisplayProps[] = [
    { key: "name", width: 1, minWidth: "14rem" },
    { key: "actions", width: "7rem" },
  ];
  const memberColumns: TableColumns<Candidate> = {
    selected: {
      title: "Selezionato",
      exportKind: "boolean",
      exportData: (row) => effectiveSelection(row, choices()),
      createCell: (cell) => (
        <InputCheckbox
          label={`Seleziona ${cell.row().label}`}
          labelHidden
          checked={effectiveSelection(cell.row(), choices())}
          disabled={!complete()}
          onValueChange={(value) => choose(cell.row().id, value === true)}
        />
      ),
    },
    label: { title: props.memberLabel, text: (row) => row.label, resizable: true },
    detail: { title: "Dettaglio", text: (row) => row.detail, resizable: true },
  };
  const memberDisplay: ColumnDisplayProps[] = [
    { key: "selected", width: "7rem" },
    { key: "label", width: 1, minWidth: "14rem" },
    { key: "detail", width: 1, minWidth: "12rem" },
  ];

  return (
    <Page>
      <PageSection>
        <RegistryToolbar title={props.title} newLabel="Nuova lista" onNew={() => edit(null, "")} />
        <Dialog
          isOpen={open()}
          onOpenChange={(isOpen) => !isOpen && setOpen(false)}
          onAfterClose={() => {
            setListId(null);
            setName("");
            setSearch("");
            setChoices(new Map());
          }}
          title={listId() === null ? "Nuova lista" : "Modifica lista"}
          size="large"
          onSave={() => void save()}
          saveLabel="Salva lista"
          saveDisabled={saveDisabled()}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText label="Nome lista" required value={name()} onValueChange={setName} />
            <InputText label={`Cerca ${props.memberLabel}`} value={search()} onValueChange={setSearch} />
          </div>
          <div class={styles.toolbar}>
            <span>{`${selectedCount()} selezionati`}</span>
            <Button
              variant="link"
              disabled={!complete()}
              onClick={() => setChoices((previous) => chooseAll(previous, shown(), true))}
            >
              Seleziona tutti
            </Button>
            <Button
              variant="link"
              color="text"
              disabled={!complete()}
              onClick={() => setChoices((previous) => chooseAll(previous, shown(), false))}
            >
              Deseleziona tutti
            </Button>
          </div>
          <VantrelTable
            data={tableRows()}
            columns={memberColumns}
            columnsDisplayProps={memberDisplay}
            contained
            exportName={`${props.title} - ${props.memberLabel}`}
            exportFileName={`${exportBaseName(props.title)}-${props.memberLabel}`}
            totals={[["Selezionati", selectedCount]]}
          />
        </Dialog>
      </PageSection>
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
