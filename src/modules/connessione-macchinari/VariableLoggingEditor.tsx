import { createSignal, Show, type JSX } from "solid-js";
import { InputNumber, InputSelect, InputText } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import type { EditorPopupState } from "../settings/createEditorPopupState";
import { awaitOrNotify } from "../settings/notifyFailures";
import { EditorDialog } from "./MachineEditors";
import { LOGGING_MODE_LABELS, type LoggingEntry, type LoggingMode } from "./model";
import styles from "./Machines.module.css";

export const MAXIMUM_INTERVAL_SECONDS = 86_400;

const MODES: readonly (readonly [LoggingMode, string])[] = ([0, 1, 2] as const).map(
  (mode) => [mode, LOGGING_MODE_LABELS[mode]] as const,
);

/** The entry after choosing a mode: mode 2 keeps an interval of at least 1 s, the others none. */
export function withMode(entry: LoggingEntry, mode: LoggingMode): LoggingEntry {
  return { ...entry, mode, intervalSeconds: mode === 2 ? Math.max(1, entry.intervalSeconds) : 0 };
}

/** Whether an entry may be saved: any mode but 2, or mode 2 with a whole interval of 1 to 86,400 s. */
export function isLoggingValid(entry: LoggingEntry): boolean {
  if (entry.mode !== 2) return true;
  const interval = entry.intervalSeconds;
  return Number.isInteger(interval) && interval >= 1 && interval <= MAXIMUM_INTERVAL_SECONDS;
}

/** The logging mode of one variable of a machine; the machine's settings are read again after a save. */
export function VariableLoggingEditor(props: {
  readonly state: EditorPopupState<LoggingEntry>;
  readonly machineId: number;
  readonly onSaved: () => void;
}): JSX.Element {
  const [saving, setSaving] = createSignal(false);
  const saveLogging = useConnectedCall(api.machine_configuration.save_logging);
  const edit = (change: (entry: LoggingEntry) => LoggingEntry): void =>
    void props.state.setValue((entry) => (entry ? change(entry) : entry));
  const valid = (): boolean => {
    const entry = props.state.value();
    return entry !== null && isLoggingValid(entry);
  };
  const save = async (): Promise<void> => {
    const entry = props.state.value();
    const call = saveLogging();
    if (!entry || !call || !isLoggingValid(entry) || saving()) return;
    setSaving(true);
    try {
      const interval = entry.mode === 2 ? entry.intervalSeconds : 0;
      const saved = await awaitOrNotify(call(props.machineId, entry.variable, entry.mode, interval));
      if (!saved.success) return;
      props.state.requestClose();
      props.onSaved();
    } finally {
      setSaving(false);
    }
  };
  return (
    <EditorDialog
      state={props.state}
      title="Registrazione variabile"
      saving={saving()}
      onSave={save}
      saveDisabled={!valid()}
    >
      <fieldset class={styles.fieldset} disabled={saving()}>
        <div class={styles.fieldGrid}>
          <InputText label="Variabile" value={props.state.value()?.variable ?? ""} readonly />
          <InputSelect<LoggingMode>
            label="Registrazione"
            items={MODES}
            itemMode="pair"
            value={(props.state.value()?.mode ?? 0) as LoggingMode}
            onValueChange={(mode) => mode !== null && edit((entry) => withMode(entry, mode))}
          />
          <Show when={props.state.value()?.mode === 2}>
            <InputNumber
              label="Intervallo minimo (s)"
              integer
              required
              min={1}
              max={MAXIMUM_INTERVAL_SECONDS}
              value={props.state.value()?.intervalSeconds ?? 0}
              invalid={!valid()}
              onValueChange={(seconds) => edit((entry) => ({ ...entry, intervalSeconds: seconds ?? 0 }))}
            />
          </Show>
        </div>
      </fieldset>
    </EditorDialog>
  );
}
