import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import { createFormDataHandler, Dialog, Form, IconButton, InputSelect, InputText } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import {
  asRecord,
  cloneValue,
  collectionCapacity,
  collectionSelection,
  defaultValueOf,
  isObject,
  isValidAlias,
  resolveSchema,
  setAtPath,
  withoutMember,
  type JsonRecord,
} from "../model";
import { setMember } from "../../tavix/runtime-document";
import { CollectionHeader } from "./consoleActionsSlot";
import { SchemaField } from "./SchemaForm";
import type { FieldProps, ResourceEntry } from "./types";
import styles from "./SchemaForm.module.css";

const SCALARS: ReadonlySet<unknown> = new Set(["string", "number", "integer", "boolean"]);
const KEY_PATTERN = /^[A-Za-z0-9_-]{1,128}$/;

interface EntryDialog {
  /** The edited entry's key (map) or index text (array); null for a new entry. */
  readonly original: string | null;
  readonly value: unknown;
  readonly key: string;
  readonly machine: number | null;
  readonly resources: ResourceEntry[];
  readonly ui: JsonRecord;
}

/** The entries of an array ([index text, element]) or of a map (its members). */
export function collectionEntries(value: unknown, isArray: boolean): [string, unknown][] {
  if (isArray)
    return (Array.isArray(value) ? (value as unknown[]) : []).map((item, index) => [String(index), item]);
  const record = asRecord(value);
  return Object.keys(record).map((key) => [key, record[key]]);
}

/** An array or a map edited entry by entry in a dialog. */
export function KeyedCollection(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const depth = (): number => props.depth ?? 0;
  const isArray = (): boolean => props.resolved.type === "array";
  const readonly = (): boolean => props.readonly === true;
  const resourceKeys = (): boolean => props.uiRecord.resourceKeys === true;
  const itemSchemaRaw = (): unknown =>
    isArray() ? props.resolved.items : props.resolved.additionalProperties;
  const itemSchema = createMemo(() => resolveSchema(itemSchemaRaw(), props.root, depth() + 1));
  const entries = createMemo(() => collectionEntries(props.value, isArray()));
  const capacity = (): number | undefined =>
    collectionCapacity(props.resolved, isArray(), entries().length, resourceKeys());
  const itemLabel = (): string => props.label || messages().item;
  const resources = (): ResourceEntry[] => [...(props.resources ?? [])];

  const entryLabel = (key: string, element: unknown, position: number): string => {
    if (resourceKeys()) {
      const bound = resources().find((resource) => resource.alias === key);
      const machine = bound && (props.machines ?? []).find((candidate) => candidate.id === bound.id);
      return machine ? machine.name : key;
    }
    if (!isArray()) return key;
    if (typeof element === "string" || typeof element === "number" || typeof element === "boolean")
      return String(element);
    return `${itemLabel()} ${position + 1}`;
  };

  const [dialog, setDialog] = createSignal<EntryDialog | null>(null);
  const selectionUiCleared = (ui: JsonRecord): JsonRecord => {
    const { optionsSource: _options, ...rest } = ui;
    void _options;
    return rest;
  };
  const openDialog = (original: string | null, value: unknown, key: string, extraUi: unknown): void => {
    const bound = resources().find((resource) => resource.alias === key);
    setDialog({
      original,
      value: cloneValue(value),
      key,
      machine: bound ? bound.id : null,
      resources: resources(),
      ui: { ...selectionUiCleared(asRecord(props.uiRecord.items)), ...asRecord(extraUi) },
    });
  };
  const openNew = (): void =>
    openDialog(null, defaultValueOf(itemSchemaRaw(), props.root, depth() + 1), "", {});

  const remove = (key: string): void => {
    if (isArray()) {
      const index = Number(key);
      props.onChange(
        (Array.isArray(props.value) ? (props.value as unknown[]) : []).filter((_, at) => at !== index),
      );
    } else {
      props.onChange(withoutMember(asRecord(props.value), key));
    }
    if (resourceKeys()) props.onResources?.(resources().filter((resource) => resource.alias !== key));
  };

  const acceptSelection = (items: readonly unknown[]): void => {
    const plan = collectionSelection(items, {
      readonly: readonly(),
      isArray: isArray(),
      resourceKeys: resourceKeys(),
      capacity: capacity(),
      usedKeys: entries().map(([key]) => key),
    });
    switch (plan.kind) {
      case "ignore":
        return;
      case "append":
        props.onChange([...(Array.isArray(props.value) ? (props.value as unknown[]) : []), ...plan.values]);
        return;
      case "add": {
        const next = { ...asRecord(props.value) };
        for (const [key, value] of plan.entries) next[key] = value;
        props.onChange(next);
        return;
      }
      case "dialog":
        openDialog(null, plan.value, isArray() ? "" : plan.key, plan.ui);
    }
  };

  const dialogTitle = (state: EntryDialog): string => {
    if (typeof props.uiRecord.itemTitle === "string") return props.uiRecord.itemTitle;
    if (props.label) return props.label;
    if (state.original === null) return messages().newItem;
    const position = entries().findIndex(([key]) => key === state.original);
    return entryLabel(state.original, entries()[position]?.[1], position);
  };

  const save = (state: EntryDialog, valid: boolean): boolean => {
    if (!valid) return false;
    if (isArray()) {
      const list = [...(Array.isArray(props.value) ? (props.value as unknown[]) : [])];
      if (state.original === null) list.push(state.value);
      else list[Number(state.original)] = state.value;
      props.onChange(list);
    } else {
      const key = state.key;
      const used = Object.prototype.hasOwnProperty.call(asRecord(props.value), key);
      if (!isValidAlias(key) || (key !== state.original && used)) return false;
      if (resourceKeys() && state.machine === null) return false;
      const next =
        state.original === null
          ? { ...asRecord(props.value) }
          : withoutMember(asRecord(props.value), state.original);
      setMember(next, key, state.value);
      props.onChange(next);
    }
    if (resourceKeys()) {
      const kept = state.resources.filter(
        (resource) => resource.alias !== state.original && resource.alias !== state.key,
      );
      props.onResources?.([...kept, { alias: state.key, id: state.machine ?? 0 }]);
    } else if (props.onResources) {
      props.onResources(state.resources);
    }
    return true;
  };

  return (
    <div class={styles.collection}>
      <CollectionHeader
        label={props.label}
        field={props}
        selectionLimit={capacity()}
        onAdd={openNew}
        onSelect={acceptSelection}
      />
      <ul class={styles.entries}>
        <For each={entries()}>
          {([key, element], position) => {
            const label = (): string => entryLabel(key, element, position());
            return (
              <li class={styles.entry}>
                <span class={styles.entryLabel}>{label()}</span>
                <Show when={!readonly()}>
                  <IconButton
                    icon="delete"
                    color="danger"
                    variant="link"
                    aria-label={`${messages().remove} ${label()}`}
                    title={`${messages().remove} ${label()}`}
                    onClick={() => remove(key)}
                  />
                </Show>
                <IconButton
                  icon={readonly() ? "settings" : "edit"}
                  color="text"
                  variant="link"
                  aria-label={`${readonly() ? messages().view : messages().edit} ${label()}`}
                  title={`${readonly() ? messages().view : messages().edit} ${label()}`}
                  onClick={() => openDialog(key, element, isArray() ? "" : key, {})}
                />
              </li>
            );
          }}
        </For>
      </ul>
      <Show when={dialog()} keyed>
        {(opened) => (
          <EntryDialogView
            {...props}
            state={opened}
            title={dialogTitle(opened)}
            small={isArray() && SCALARS.has(itemSchema().type)}
            isArray={isArray()}
            resourceKeys={resourceKeys()}
            itemSchema={itemSchemaRaw()}
            usedKeys={entries().map(([key]) => key)}
            onSave={save}
            onClose={() => setDialog(null)}
          />
        )}
      </Show>
    </div>
  );
}

interface EntryDialogProps extends FieldProps {
  readonly state: EntryDialog;
  readonly title: string;
  readonly small: boolean;
  readonly isArray: boolean;
  readonly resourceKeys: boolean;
  readonly itemSchema: unknown;
  readonly usedKeys: readonly string[];
  readonly onSave: (state: EntryDialog, valid: boolean) => boolean;
  readonly onClose: () => void;
}

function EntryDialogView(props: EntryDialogProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const [open, setOpen] = createSignal(true);
  const [state, setState] = createSignal<EntryDialog>(props.state);
  const form = createFormDataHandler(() => ({}));
  const update = (change: Partial<EntryDialog>): void => {
    setState((current) => ({ ...current, ...change }));
  };
  const keyProblem = (): boolean => {
    const current = state();
    return (
      !props.isArray &&
      (!KEY_PATTERN.test(current.key) ||
        (current.key !== current.original && props.usedKeys.includes(current.key)))
    );
  };
  const submit = (): void => {
    if (props.readonly) return;
    if (props.onSave(state(), form.validate() && !keyProblem())) setOpen(false);
  };
  const entryPath = (): (string | number)[] => [
    ...(props.path ?? []),
    props.isArray ? Number(state().original ?? props.usedKeys.length) : state().key,
  ];
  const ui = asRecord(props.uiRecord);
  return (
    <Dialog
      isOpen={open()}
      onOpenChange={(next) => !next && setOpen(false)}
      onAfterClose={props.onClose}
      title={props.title}
      size={props.small ? "small" : "large"}
      contentLifetime="destroy"
      defaultHeight={ui.dialogHeight as string | number | undefined}
      defaultWidth={ui.dialogWidth as string | number | undefined}
      onSave={props.readonly ? undefined : () => submit()}
    >
      <Form formDataHandler={form}>
        <form
          class={styles.dialogForm}
          onSubmit={(event) => {
            event.preventDefault();
            submit();
          }}
        >
          <Show when={!props.isArray}>
            <InputText
              label={typeof ui.keyTitle === "string" ? ui.keyTitle : messages().identifier}
              aria-label={typeof ui.keyTitle === "string" ? ui.keyTitle : messages().identifier}
              name="key"
              required
              readonly={props.readonly || state().original !== null}
              value={state().key}
              errorMessage={state().key !== "" && keyProblem() ? messages().invalidFormat : undefined}
              onValueChange={(key) => update({ key })}
            />
            <Show when={props.resourceKeys}>
              <InputSelect<number>
                label={messages().machine}
                aria-label={messages().machine}
                name="machine"
                required
                readonly={props.readonly}
                items={(props.machines ?? []).map((machine) => [machine.id, machine.name] as const)}
                itemMode="pair"
                value={state().machine}
                onValueChange={(machine) => update({ machine })}
              />
            </Show>
          </Show>
          <SchemaField
            schema={isObject(props.itemSchema) ? props.itemSchema : {}}
            root={props.root}
            ui={state().ui}
            value={state().value}
            onChange={(value) => update({ value })}
            readonly={props.readonly}
            path={entryPath()}
            depth={(props.depth ?? 0) + 1}
            consoleAccess={props.consoleAccess}
            configuration={setAtPath(props.configuration, entryPath(), state().value)}
            machines={props.machines}
            resources={state().resources}
            onResources={(resources) => update({ resources })}
          />
          <button type="submit" hidden />
        </form>
      </Form>
    </Dialog>
  );
}
