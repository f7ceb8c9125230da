import { createComputed, createSignal, For, on, Show, untrack, type Accessor, type JSX } from "solid-js";
import {
  Button,
  createFormDataHandler,
  Dialog,
  Form,
  IconButton,
  InputSelect,
  InputText,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { toOption } from "../../tavix/wire";
import type { EditorPopupState } from "../settings/createEditorPopupState";
import { useMutationOrNotify } from "../settings/notifyFailures";
import { areVariableNamesValid, type MachineCatalog } from "./model";
import styles from "./Machines.module.css";

/** The invalidation domain of every change to plants, machines, presets and bill configurations. */
export const MACHINE_DOMAIN = "machine-configuration";
export const VARIABLE_NAMES_WARNING = "Inserisci nomi di variabile non vuoti e senza duplicati.";
const TEXT_LIMIT = 255;

export interface PlantEditorValue {
  readonly id: number | null;
  readonly locationId: number | null;
  readonly name: string;
}

export interface MachineEditorValue {
  readonly id: number | null;
  readonly plantId: number;
  readonly name: string;
  readonly variableNames: readonly string[];
}

export interface PresetSetting {
  readonly name: string;
  readonly value: string;
}

export interface PresetEditorValue {
  readonly id: number | null;
  readonly machineId: number;
  readonly name: string;
  readonly values: readonly PresetSetting[];
}

/** A preset as the server lists it. */
export interface PresetRecord {
  readonly id: number;
  readonly machineId: number;
  readonly name: string;
  readonly values: readonly PresetSetting[];
}

/**
 * The editor value of a preset (or of none): one value per name of the machine's variables first, in
 * their order, then of the preset's own names, each with the preset's value or empty.
 */
export function presetEditorValue(
  machineId: number,
  variableNames: readonly string[],
  preset: PresetRecord | null,
): PresetEditorValue {
  const own = new Map((preset?.values ?? []).map((setting) => [setting.name, setting.value]));
  const names = [...new Set([...variableNames, ...own.keys()])];
  return {
    id: preset?.id ?? null,
    machineId,
    name: preset?.name ?? "",
    values: names.map((name) => ({ name, value: own.get(name) ?? "" })),
  };
}

/** The editor value of a copy of a preset: no id, and " (copia)" after its name. */
export function duplicatedPreset(
  machineId: number,
  variableNames: readonly string[],
  preset: PresetRecord,
): PresetEditorValue {
  return { ...presetEditorValue(machineId, variableNames, preset), id: null, name: `${preset.name} (copia)` };
}

export interface MachineEditorPopupProps<T extends object> {
  readonly state: EditorPopupState<T>;
  readonly title: string;
  readonly readonly?: boolean;
  readonly valid: (value: T) => boolean;
  /** Answers true when the value was saved, and the popup closes. */
  readonly save: (value: T) => Promise<boolean>;
  /** When it changes, the form takes a fresh copy of the editor value. */
  readonly structureKey?: (value: T) => unknown;
  /**
   * The fields, given the form's current value and the copy it was loaded with; lists of fields follow
   * the copy, since a field still registered would put back an element just removed from the value.
   */
  readonly children: (current: Accessor<T | null>, loaded: Accessor<T | null>) => JSX.Element;
}

/**
 * The dialog shared by the plant, machine and preset editors: a form over a copy of the editor value,
 * not closed by a click outside nor, while it saves, by Escape or its close button.
 */
export function MachineEditorPopup<T extends object>(props: MachineEditorPopupProps<T>): JSX.Element {
  const [saving, setSaving] = createSignal(false);
  const [source, setSource] = createSignal<T | null>(null);
  const structure = (): unknown => {
    const value = props.state.value();
    return value && props.structureKey ? props.structureKey(value) : undefined;
  };
  createComputed(
    on([props.state.isOpen, structure], ([open]) => {
      const value = untrack(props.state.value);
      if (open && value) setSource(() => structuredClone(value));
    }),
  );
  const form = createFormDataHandler<T>(source, { createOutput: (value) => structuredClone(value) });
  const current = (): T | null => form.getValueSignal();
  const valid = (): boolean => {
    const value = current();
    return value !== null && props.valid(value);
  };
  const save = async (): Promise<void> => {
    const value = form.getValue();
    if (props.readonly || !value || !props.valid(value) || saving() || !form.validate()) return;
    setSaving(true);
    try {
      if (await props.save(value)) props.state.requestClose();
    } finally {
      setSaving(false);
    }
  };
  return (
    <EditorDialog
      state={props.state}
      title={props.title}
      saving={saving()}
      closeOnBackdropClick={false}
      onSave={props.readonly ? undefined : save}
      saveDisabled={!valid()}
    >
      <Form formDataHandler={form}>
        <fieldset class={styles.fieldset} disabled={saving()}>
          {props.children(current, source)}
        </fieldset>
      </Form>
    </EditorDialog>
  );
}

/** A medium dialog over an editor state that neither Escape nor its close button closes while it saves. */
export function EditorDialog<T>(props: {
  readonly state: EditorPopupState<T>;
  readonly title: string;
  readonly saving: boolean;
  readonly closeOnBackdropClick?: boolean;
  readonly onSave?: () => unknown;
  readonly saveDisabled: boolean;
  readonly children: JSX.Element;
}): JSX.Element {
  return (
    <Dialog
      isOpen={props.state.isOpen()}
      onOpenChange={(open) => {
        if (!open && !props.saving) props.state.requestClose();
      }}
      onAfterClose={() => props.state.finishClose()}
      title={props.title}
      size="medium"
      closeOnBackdropClick={props.closeOnBackdropClick}
      closeOnEscape={!props.saving}
      onSave={props.onSave}
      saveDisabled={props.saveDisabled}
      saveLoading={props.saving}
    >
      {props.children}
    </Dialog>
  );
}

/** The plant editor: a name and a stock location. */
export function PlantEditor(props: {
  readonly state: EditorPopupState<PlantEditorValue>;
  readonly catalog: MachineCatalog;
}): JSX.Element {
  const mutate = useMutationOrNotify();
  const savePlant = useConnectedCall(api.machine_configuration.save_plant);
  const save = async (value: PlantEditorValue): Promise<boolean> => {
    const call = savePlant();
    const location = value.locationId;
    if (!call || location === null) return false;
    return mutate([MACHINE_DOMAIN], () =>
      call({ id: toOption(value.id), location_id: location, name: value.name }),
    );
  };
  return (
    <MachineEditorPopup
      state={props.state}
      title={props.state.value()?.id == null ? "Nuovo impianto" : "Modifica impianto"}
      valid={(value) => value.name.trim() !== "" && value.locationId !== null}
      save={save}
    >
      {() => (
        <div class={styles.fieldGrid}>
          <InputText label="Nome impianto" field="name" required maxLength={TEXT_LIMIT} />
          <InputSelect<number>
            label="Ubicazione"
            field="locationId"
            required
            items={props.catalog.locations()}
            itemMode="pair"
          />
        </div>
      )}
    </MachineEditorPopup>
  );
}

/** The machine editor: a name and an ordered list of variable names. */
export function MachineEditor(props: {
  readonly state: EditorPopupState<MachineEditorValue>;
  readonly plantName: string;
}): JSX.Element {
  const mutate = useMutationOrNotify();
  const saveMachine = useConnectedCall(api.machine_configuration.save_machine);
  const save = async (value: MachineEditorValue): Promise<boolean> => {
    const call = saveMachine();
    if (!call) return false;
    return mutate([MACHINE_DOMAIN], () =>
      call({
        id: toOption(value.id),
        plant_id: value.plantId,
        name: value.name,
        variable_names: [...value.variableNames],
      }),
    );
  };
  const title = (): string =>
    `${props.state.value()?.id == null ? "Nuova macchina" : "Modifica macchina"} (${props.plantName})`;
  // Adding or removing a variable gives the form a new structure: it starts over from what it holds.
  const reshape = (current: MachineEditorValue | null, names: (list: string[]) => string[]): void => {
    if (current) props.state.setValue({ ...current, variableNames: names([...current.variableNames]) });
  };
  return (
    <MachineEditorPopup
      state={props.state}
      title={title()}
      valid={(value) => value.name.trim() !== "" && areVariableNamesValid(value.variableNames)}
      save={save}
      structureKey={(value) => value.variableNames.length}
    >
      {(current, loaded) => (
        <>
          <InputText label="Nome macchina" field="name" required maxLength={TEXT_LIMIT} />
          <div class="mt-3">
            <Button
              variant="outlined"
              icon="add"
              onClick={() => reshape(current(), (names) => [...names, ""])}
            >
              Aggiungi variabile
            </Button>
          </div>
          <For each={loaded()?.variableNames.map((_, i) => i) ?? []}>
            {(i) => (
              <div class={styles.variableRow}>
                <InputText
                  label={`Variabile ${i + 1}`}
                  field={`variableNames.#${i}`}
                  required
                  maxLength={TEXT_LIMIT}
                />
                <IconButton
                  icon="delete"
                  color="danger"
                  variant="link"
                  aria-label={`Rimuovi variabile ${i + 1}`}
                  title={`Rimuovi variabile ${i + 1}`}
                  onClick={() => reshape(current(), (names) => names.filter((_, j) => j !== i))}
                />
              </div>
            )}
          </For>
          <Show when={current() !== null && !areVariableNamesValid(current()?.variableNames ?? [])}>
            <p class={styles.warning} role="alert">
              {VARIABLE_NAMES_WARNING}
            </p>
          </Show>
        </>
      )}
    </MachineEditorPopup>
  );
}

/** The preset editor: a name and a value per variable; read-only without the right to configure. */
export function PresetEditor(props: {
  readonly state: EditorPopupState<PresetEditorValue>;
  readonly machineName: string;
}): JSX.Element {
  const p = usePermissions();
  const readonly = (): boolean => !p.impianti.CONFIGURAZIONE_MACCHINE;
  const mutate = useMutationOrNotify();
  const savePreset = useConnectedCall(api.machine_configuration.save_preset);
  const save = async (value: PresetEditorValue): Promise<boolean> => {
    const call = savePreset();
    if (!call) return false;
    return mutate([MACHINE_DOMAIN], () =>
      call({
        id: toOption(value.id),
        machine_id: value.machineId,
        name: value.name,
        values: value.values.map((setting) => ({ name: setting.name, value: setting.value })),
      }),
    );
  };
  const title = (): string => {
    const word = readonly()
      ? "Configurazione"
      : props.state.value()?.id == null
        ? "Nuova configurazione"
        : "Modifica configurazione";
    return `${word} (${props.machineName})`;
  };
  return (
    <MachineEditorPopup
      state={props.state}
      title={title()}
      readonly={readonly()}
      valid={(value) => value.name.trim() !== ""}
      save={save}
    >
      {(_, loaded) => (
        <>
          <InputText
            label="Nome configurazione"
            field="name"
            required
            maxLength={TEXT_LIMIT}
            readonly={readonly()}
          />
          <div class={styles.fieldGrid}>
            <For each={loaded()?.values.map((setting) => setting.name) ?? []}>
              {(name, i) => (
                <InputText
                  label={name}
                  field={`values.#${i()}.value`}
                  maxLength={TEXT_LIMIT}
                  readonly={readonly()}
                />
              )}
            </For>
          </div>
        </>
      )}
    </MachineEditorPopup>
  );
}
