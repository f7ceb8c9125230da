import {
  batch,
  createComputed,
  createMemo,
  createSignal,
  getOwner,
  Match,
  Show,
  Switch,
  type JSX,
} from "solid-js";
import {
  Button,
  Card,
  InputText,
  Page,
  PageActions,
  PageSection,
  Tabs,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { useServerQuery } from "../../tavix/serverQuery";
import { formatDateTime } from "../../tavix/temporal";
import { mapSeq, toOption, wireText } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { withContexts } from "../articoli/cellContexts";
import { createEditorPopupState } from "../settings/createEditorPopupState";
import { useMutationOrNotify } from "../settings/notifyFailures";
import { canOpenConnessioneMacchinari } from "./guards";
import {
  duplicatedPreset,
  MACHINE_DOMAIN,
  MachineEditor,
  PresetEditor,
  presetEditorValue,
  type MachineEditorValue,
  type PresetEditorValue,
  type PresetRecord,
} from "./MachineEditors";
import { MachineStatus } from "./MachineStatus";
import {
  liveValues,
  matchesFilter,
  onlineState,
  parseLogging,
  useLiveStatus,
  useMachineCatalog,
  usePolling,
  variableRows,
  type LoggingEntry,
  type VariableRow,
} from "./model";
import { RowAction, RowDelete } from "./rowActions";
import { VariableLoggingEditor } from "./VariableLoggingEditor";
import styles from "./Machines.module.css";

const TITLE = "Dettaglio macchina";

export type DetailTab = "variables" | "presets" | "alarms" | "history";
const TAB_ORDER: readonly DetailTab[] = ["variables", "presets", "alarms", "history"];
const TAB_LABELS: Readonly<Record<DetailTab, string>> = {
  variables: "Variabili",
  presets: "Configurazioni",
  alarms: "Allarmi",
  history: "Storico",
};
const FILTER_LABELS: Readonly<Record<DetailTab, string>> = {
  variables: "Variabile",
  presets: "Configurazione",
  alarms: "Allarme",
  history: "Variabile",
};

type Flags = PermissionTree["impianti"];

/** The tabs the user's flags give, in their order. */
export function presentTabs(flags: Flags): DetailTab[] {
  const present: Readonly<Record<DetailTab, boolean>> = {
    variables: flags.VARIABILI_VIEW || flags.LOGGING_MANAGE,
    presets: flags.CONFIGURAZIONE_MACCHINE || flags.CONFIGURAZIONI_VIEW,
    alarms: flags.ALLARMI_VIEW,
    history: flags.STORICO_VIEW,
  };
  return TAB_ORDER.filter((tab) => present[tab]);
}

interface AlarmRow {
  readonly name: string;
  readonly active: boolean;
}

interface HistoryRow {
  readonly id: bigint;
  readonly name: string;
  readonly value: string;
  readonly recordedAt: string;
  readonly elapsed: number;
  readonly fault: boolean;
}

export const CONNECTION_ERROR_TEXT = "Errore di connessione";
const alarmText = (active: boolean): string => (active ? "Attivo" : "Rientrato");

function MachineDetailsPage(props: WindowPageProps<{ readonly machineId: number }>): JSX.Element {
  const owner = getOwner();
  const p = usePermissions();
  const flags = (): Flags => p.impianti;
  const configure = (): boolean => flags().CONFIGURAZIONE_MACCHINE;
  const presetAccess = (): boolean => configure() || flags().CONFIGURAZIONI_VIEW;
  const loggingAccess = (): boolean => flags().VARIABILI_VIEW || flags().LOGGING_MANAGE;
  const machineId = props.args.machineId;
  const catalog = useMachineCatalog();
  const machine = createMemo(() => catalog.machines().find((entry) => entry.id === machineId) ?? null);
  const plant = createMemo(() => {
    const shown = machine();
    return shown ? (catalog.plants().find((entry) => entry.id === shown.plantId) ?? null) : null;
  });

  const tabs = createMemo(() => presentTabs(flags()));
  const [tab, setTab] = createSignal<DetailTab>("variables");
  const [filter, setFilter] = createSignal("");
  const [cursor, setCursor] = createSignal<bigint | null>(null);
  const selectTab = (next: DetailTab): void =>
    batch(() => {
      setTab(next);
      setFilter("");
      setCursor(null);
    });
  // A tab that the flags do not give hands the view to the first one they give.
  createComputed(() => {
    const present = tabs();
    if (!present.includes(tab()) && present.length > 0) selectTab(present[0] as DetailTab);
  });

  const status = useLiveStatus();
  // A machine deleted while its window is open asks nothing more of the server about it.
  const known = (): boolean => catalog.raw() === null || machine() !== null;
  const [presetsReply] = useServerQuery(
    () =>
      known() && presetAccess() ? callDescriptor(api.machine_configuration.get_presets, machineId) : null,
    true,
  );
  const alarmsShown = (): boolean => known() && flags().ALLARMI_VIEW && tab() === "alarms";
  const [alarmsReply, refetchAlarms] = useServerQuery(
    () => (alarmsShown() ? callDescriptor(api.machine_configuration.get_alarms, machineId) : null),
    true,
  );
  usePolling(() => refetchAlarms(), alarmsShown);
  const [historyReply] = useServerQuery(
    () =>
      known() && flags().STORICO_VIEW && tab() === "history"
        ? callDescriptor(api.machine_configuration.get_history, machineId, toOption(cursor()), filter())
        : null,
    true,
  );
  const [loggingReply, refetchLogging] = useServerQuery(
    () =>
      known() && loggingAccess() ? callDescriptor(api.machine_configuration.get_logging, machineId) : null,
    true,
  );

  const online = (): boolean | null => onlineState(status(), machineId);
  const logging = createMemo(() => {
    const text = loggingReply();
    return parseLogging(text === null ? null : wireText(text));
  });
  const variables = createMemo((): VariableRow[] =>
    variableRows(machine()?.variableNames ?? [], liveValues(status(), machineId), logging(), filter()),
  );
  const presets = createMemo((): PresetRecord[] =>
    mapSeq(presetsReply() ?? [], (preset) => ({
      id: preset.id.variant === "Some" ? (preset.id.value ?? 0) : 0,
      machineId: preset.machine_id,
      name: wireText(preset.name),
      values: mapSeq(preset.values, (setting) => ({
        name: wireText(setting.name),
        value: wireText(setting.value),
      })),
    })),
  );
  const shownPresets = createMemo(() => presets().filter((preset) => matchesFilter(filter(), preset.name)));
  const alarms = createMemo((): AlarmRow[] =>
    mapSeq(alarmsReply() ?? [], (alarm) => ({ name: wireText(alarm.name), active: alarm.active })).filter(
      (alarm) => matchesFilter(filter(), alarm.name),
    ),
  );
  const history = createMemo((): HistoryRow[] =>
    mapSeq(historyReply()?.rows ?? [], (row) => ({
      id: row.id,
      name: wireText(row.name),
      value: wireText(row.value),
      recordedAt: formatDateTime(row.recorded_at),
      elapsed: row.elapsed_seconds,
      fault: row.fault,
    })),
  );
  const hasMore = (): boolean => historyReply()?.has_more ?? false;

  const machineEditor = createEditorPopupState<MachineEditorValue>();
  const presetEditor = createEditorPopupState<PresetEditorValue>();
  const loggingEditor = createEditorPopupState<LoggingEntry>();
  const names = (): readonly string[] => machine()?.variableNames ?? [];
  const openPreset = (preset: PresetRecord | null): void =>
    void presetEditor.setValue(presetEditorValue(machineId, names(), preset));

  const mutate = useMutationOrNotify();
  const deletePreset = useConnectedCall(api.machine_configuration.delete_preset);
  const removePreset = async (id: number): Promise<void> => {
    const call = deletePreset();
    if (call) await mutate([MACHINE_DOMAIN], () => call(machineId, id));
  };

  const exportName = (tabId: DetailTab): string => `${TAB_LABELS[tabId]} ${machine()?.name ?? ""}`;
  const inPage = (build: () => JSX.Element): JSX.Element => withContexts(owner, build);

  const variableColumns: TableColumns<VariableRow> = {
    name: { title: "Variabile", data: "name", resizable: true },
    value: { title: "Ultimo valore rilevato", data: "value", resizable: true },
    updatedAt: { title: "Ultimo aggiornamento", data: "updatedAt", resizable: true },
    logging: { title: "Registrazione", data: "logging", resizable: true },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        inPage(() => (
          <RowAction
            icon="settings"
            color="text"
            label={`Registrazione ${cell.row().name}`}
            onClick={() => {
              const name = cell.row().name;
              loggingEditor.setValue(logging().get(name) ?? { variable: name, mode: 0, intervalSeconds: 0 });
            }}
          />
        )),
    },
  };
  const variableDisplay = (): ColumnDisplayProps[] => [
    { key: "name", width: 1, minWidth: "12rem" },
    { key: "value", width: 1, minWidth: "12rem", hidden: !flags().VARIABILI_VIEW },
    { key: "updatedAt", width: 1, minWidth: "14rem", hidden: !flags().VARIABILI_VIEW },
    { key: "logging", width: 1, minWidth: "14rem" },
    { key: "actions", width: "3.5rem", hidden: !flags().LOGGING_MANAGE },
  ];

  const presetColumns: TableColumns<PresetRecord> = {
    name: { title: "Configurazione", data: "name", resizable: true },
    values: { title: "Parametri", text: (preset) => preset.values.length },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        inPage(() => (
          <div class={styles.rowActions}>
            <Show when={configure()}>
              <RowDelete
                label="Elimina configurazione"
                row={cell.row}
                name={(preset) => preset.name}
                confirm={(preset) => removePreset(preset.id)}
              />
              <RowAction
                icon="content_copy"
                color="text"
                label="Duplica configurazione"
                onClick={() => presetEditor.setValue(duplicatedPreset(machineId, names(), cell.row()))}
              />
            </Show>
            <RowAction
              icon={configure() ? "edit" : "settings"}
              color={configure() ? "primary" : "text"}
              label={configure() ? "Modifica configurazione" : "Visualizza configurazione"}
              onClick={() => openPreset(cell.row())}
            />
          </div>
        )),
    },
  };

  const alarmColumns: TableColumns<AlarmRow> = {
    name: { title: "Allarme", data: "name", resizable: true },
    active: {
      title: "Stato",
      createCell: (cell) => (
        <span class={`${styles.badge} ${cell.row().active ? styles.offline : styles.online}`}>
          {alarmText(cell.row().active)}
        </span>
      ),
      exportData: (alarm) => alarmText(alarm.active),
    },
  };

  const historyColumns: TableColumns<HistoryRow> = {
    date: { title: "Data e ora", data: "recordedAt", resizable: true },
    name: { title: "Variabile", data: "name", resizable: true },
    value: {
      title: "Valore",
      createCell: (cell) => (
        <Show when={cell.row().fault} fallback={cell.row().value}>
          <span class={styles.offlineText}>{CONNECTION_ERROR_TEXT}</span>
        </Show>
      ),
      exportData: (row) => (row.fault ? CONNECTION_ERROR_TEXT : row.value),
    },
    elapsed: { title: "Durata precedente (s)", data: "elapsed" },
  };

  const tabLabels = (): (string | null)[] =>
    TAB_ORDER.map((tabId) => (tabs().includes(tabId) ? TAB_LABELS[tabId] : null));

  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <Show when={machine()}>
        {(shown) => (
          <>
            <PageActions spacing="compact">
              <Show when={tab() === "presets" && configure()}>
                <Button icon="add" onClick={() => openPreset(null)}>
                  Nuova configurazione
                </Button>
              </Show>
              <Show when={configure()}>
                <Button
                  variant="outlined"
                  icon="settings"
                  onClick={() =>
                    machineEditor.setValue({
                      id: shown().id,
                      plantId: shown().plantId,
                      name: shown().name,
                      variableNames: [...shown().variableNames],
                    })
                  }
                >
                  Impostazioni macchina
                </Button>
              </Show>
              <Show when={tab() === "history" && flags().STORICO_VIEW}>
                <Button variant="outlined" disabled={cursor() === null} onClick={() => setCursor(null)}>
                  Più recenti
                </Button>
                <Button
                  variant="outlined"
                  disabled={!hasMore()}
                  onClick={() => {
                    const last = history().at(-1);
                    if (last) setCursor(last.id);
                  }}
                >
                  Precedenti
                </Button>
              </Show>
              <span class={styles.spacer} />
              <MachineStatus online={online()} />
            </PageActions>
            <Show when={tabs().length > 0}>
              <PageSection>
                <div class={styles.tabBox}>
                  <Tabs
                    tabs={tabLabels()}
                    selectedIndex={TAB_ORDER.indexOf(tab())}
                    onChange={(index) => selectTab(TAB_ORDER[index] ?? "variables")}
                  />
                </div>
              </PageSection>
            </Show>
            <PageSection>
              <Card>
                <div class={styles.filters}>
                  <InputText label="Impianto" value={plant()?.name ?? ""} readonly />
                  <InputText label="Macchina" value={shown().name} readonly />
                  <InputText
                    label={FILTER_LABELS[tab()]}
                    value={filter()}
                    onValueChange={(text) =>
                      batch(() => {
                        setFilter(text);
                        setCursor(null);
                      })
                    }
                  />
                </div>
              </Card>
            </PageSection>
            <Switch>
              <Match when={tab() === "variables" && tabs().includes("variables")}>
                <VantrelTable<VariableRow>
                  data={variables()}
                  rowKey={(row) => row.name}
                  exportName={exportName("variables")}
                  sticky
                  columns={variableColumns}
                  columnsDisplayProps={variableDisplay()}
                />
              </Match>
              <Match when={tab() === "presets" && tabs().includes("presets")}>
                <VantrelTable<PresetRecord>
                  data={shownPresets()}
                  rowKey={(preset) => preset.id}
                  exportName={exportName("presets")}
                  sticky
                  columns={presetColumns}
                  columnsDisplayProps={[
                    { key: "name", width: 1, minWidth: "15rem" },
                    { key: "values", width: "8rem" },
                    { key: "actions", width: configure() ? "10.5rem" : "3.5rem" },
                  ]}
                />
              </Match>
              <Match when={tab() === "alarms" && tabs().includes("alarms")}>
                <VantrelTable<AlarmRow>
                  data={alarms()}
                  rowKey={(alarm) => alarm.name}
                  exportName={exportName("alarms")}
                  sticky
                  columns={alarmColumns}
                  columnsDisplayProps={[
                    { key: "name", width: 1, minWidth: "15rem" },
                    { key: "active", width: "12rem" },
                  ]}
                />
              </Match>
              <Match when={tab() === "history" && tabs().includes("history")}>
                <VantrelTable<HistoryRow>
                  data={history()}
                  rowKey={(row) => row.id}
                  exportName={exportName("history")}
                  sticky
                  columns={historyColumns}
                  columnsDisplayProps={[
                    { key: "date", width: "14rem" },
                    { key: "name", width: 1, minWidth: "12rem" },
                    { key: "value", width: 1, minWidth: "12rem" },
                    { key: "elapsed", width: "12rem" },
                  ]}
                />
              </Match>
            </Switch>
          </>
        )}
      </Show>
      <MachineEditor state={machineEditor} plantName={plant()?.name ?? ""} />
      <PresetEditor state={presetEditor} machineName={machine()?.name ?? ""} />
      <Show when={flags().LOGGING_MANAGE}>
        <VariableLoggingEditor
          state={loggingEditor}
          machineId={machineId}
          onSaved={() => void refetchLogging().catch(() => undefined)}
        />
      </Show>
    </Page>
  );
}

/** One machine: live values, presets, alarms, history and logging. */
export const MachineDetails = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: { machineId: argument.id },
  page: MachineDetailsPage,
});
