import { createEffect, createMemo, createSignal, For, on, Show, untrack, type JSX } from "solid-js";
import { Button, Dialog, InputCheckbox, InputSelect, InputText } from "@vantrel/plinthkit";
import { defaultValueOf, hasEditableSettings, isObject } from "../../declarative-ui/model";
import { LanguageScope } from "../../declarative-ui/language";
import type { MachineEntry } from "../../declarative-ui/SchemaForm/types";
import {
  currentRelease,
  isActiveDownload,
  isBindingValid,
  newBinding,
  offeredReleases,
  type PluginBinding,
  type PluginDownload,
  type PluginRelease,
} from "./model";
import { DownloadProgress, useInstallTracker, type InstallChannel } from "./PluginInstallation";
import { PluginSettings, type Discovery } from "./PluginSettings";
import styles from "./RuntimeAgents.module.css";

export interface PluginBindingsProps {
  readonly value: readonly PluginBinding[];
  readonly onChange: (bindings: PluginBinding[]) => void;
  readonly releases: readonly PluginRelease[];
  readonly scope: "agent" | "project";
  readonly installation: InstallChannel;
  readonly readonly: boolean;
  readonly settingsReadonly?: boolean;
  readonly settingsVisible?: boolean;
  readonly inline?: boolean;
  readonly discovery?: Discovery | null;
  readonly machines?: readonly MachineEntry[];
}

/** The copy a dialog edits: "latest", and the stored settings or the release's defaults. */
function editCopy(binding: PluginBinding, release: PluginRelease | undefined): PluginBinding {
  const kept = Object.keys(binding.configuration).length > 0;
  const defaults = release ? defaultValueOf(release.settingsSchema) : {};
  return {
    ...binding,
    version: "latest",
    configuration: kept ? binding.configuration : isObject(defaults) ? defaults : {},
  };
}

const editable = (release: PluginRelease | undefined): boolean =>
  release !== undefined && hasEditableSettings(release.settingsSchema, release.uiSchema);

interface DialogState {
  /** The binding's place in the list; -1 for a new one. */
  readonly index: number;
  readonly edit: PluginBinding;
}

/** The plug-ins an agent or a plant's project uses: install, switch on and off, configure, remove. */
export function PluginBindings(props: PluginBindingsProps): JSX.Element {
  const settingsReadonly = (): boolean => props.settingsReadonly ?? props.readonly;
  const settingsVisible = (): boolean => props.settingsVisible ?? true;
  const tracker = useInstallTracker(props.installation);
  const [dialog, setDialog] = createSignal<DialogState | null>(null);
  const [open, setOpen] = createSignal(false);

  const release = (pluginId: string): PluginRelease | undefined => currentRelease(props.releases, pluginId);
  const offered = createMemo(() => offeredReleases(props.releases, props.value, props.scope));
  const dialogRelease = (): PluginRelease | undefined => {
    const state = dialog();
    return state ? release(state.edit.pluginId) : undefined;
  };
  const isNew = (): boolean => dialog()?.index === -1;
  const valid = (): boolean => {
    const state = dialog();
    return state !== null && isBindingValid(props.releases, props.value, state.edit, state.index);
  };

  const openDialog = (state: DialogState): void => {
    tracker.cancel();
    setDialog(state);
    setOpen(true);
  };
  const closeDialog = (): void => {
    tracker.cancel();
    setOpen(false);
  };
  const editDialog = (change: (edit: PluginBinding) => PluginBinding): void =>
    void setDialog((state) => (state ? { ...state, edit: change(state.edit) } : state));

  const replace = (index: number, binding: PluginBinding): void =>
    props.onChange(props.value.map((b, i) => (i === index ? binding : b)));

  const save = async (): Promise<void> => {
    const state = dialog();
    if (state === null || !valid()) return;
    if (state.index >= 0) {
      if (settingsReadonly()) return;
      replace(state.index, state.edit);
      setOpen(false);
      return;
    }
    if (props.readonly) return;
    const installed = await tracker.run(state.edit.pluginId, true);
    if (!installed) return;
    props.onChange([...props.value, { ...state.edit, enabled: false, configuration: {}, resources: [] }]);
    setOpen(false);
  };

  const saveOffered = (): boolean => !tracker.pending() && (isNew() ? !props.readonly : !settingsReadonly());

  return (
    <div class={styles.bindings}>
      <Show when={!props.readonly}>
        <div>
          <Button
            variant="outlined"
            icon="add"
            disabled={!props.installation.connected()}
            onClick={() => openDialog({ index: -1, edit: newBinding() })}
          >
            Installa plugin
          </Button>
        </div>
      </Show>
      <For each={props.value}>
        {(binding, index) => (
          <BindingRow
            binding={binding}
            release={release(binding.pluginId)}
            parent={props}
            settingsReadonly={settingsReadonly()}
            settingsVisible={settingsVisible()}
            onReplace={(next) => replace(index(), next)}
            onRemove={() => props.onChange(props.value.filter((_, i) => i !== index()))}
            onOpen={(edit) => openDialog({ index: index(), edit })}
          />
        )}
      </For>
      <Dialog
        isOpen={open()}
        onOpenChange={(next) => {
          if (!next) closeDialog();
        }}
        title={isNew() ? "Installa plugin" : (dialogRelease()?.name ?? dialog()?.edit.alias ?? "")}
        size={isNew() ? "medium" : "large"}
        onSave={saveOffered() ? save : undefined}
        saveDisabled={!valid() || !props.installation.connected()}
        saveLabel={isNew() ? "Installa" : undefined}
        saveIcon={isNew() ? "download" : undefined}
      >
        <LanguageScope
          language={
            isObject(dialogRelease()?.uiSchema) &&
            (dialogRelease()?.uiSchema as { language?: unknown }).language === "en"
              ? "en"
              : "it"
          }
        >
          <form
            onSubmit={(event) => {
              event.preventDefault();
              if (saveOffered()) void save();
            }}
          >
            <Show
              when={isNew()}
              fallback={
                <Show when={dialog()?.edit.enabled && settingsVisible() ? dialogRelease() : undefined}>
                  {(current) => (
                    <PluginSettings
                      binding={dialog()?.edit ?? newBinding()}
                      release={current()}
                      readonly={settingsReadonly()}
                      scope={props.scope}
                      discovery={props.discovery}
                      machines={props.machines}
                      onChange={(next) => editDialog(() => next)}
                    />
                  )}
                </Show>
              }
            >
              <InputSelect<string>
                label="Plugin"
                required
                readonly={tracker.pending()}
                items={offered().map((r) => [r.pluginId, r.name] as const)}
                itemMode="pair"
                value={dialog()?.edit.pluginId || null}
                onValueChange={(pluginId) => {
                  tracker.cancel();
                  setDialog({
                    index: -1,
                    edit: { ...newBinding(), pluginId: pluginId ?? "", alias: pluginId ?? "" },
                  });
                }}
              />
              <Show when={props.scope === "project"}>
                <InputText
                  label="Nome configurazione"
                  required
                  pattern="[A-Za-z0-9_\-]{1,128}"
                  readonly={tracker.pending()}
                  value={dialog()?.edit.alias ?? ""}
                  onValueChange={(alias) => editDialog((edit) => ({ ...edit, alias }))}
                />
              </Show>
              <Show when={tracker.pending()}>
                <DownloadProgress
                  name={dialogRelease()?.name ?? ""}
                  progress={tracker.progress() ?? QUEUED}
                  cancel={tracker.cancel}
                />
              </Show>
            </Show>
          </form>
        </LanguageScope>
      </Dialog>
    </div>
  );
}

const QUEUED: PluginDownload = {
  jobId: "",
  package: { kind: "plugin", id: "" },
  sha256: "",
  received: 0,
  bytes: 1,
  phase: "queued",
  detail: "",
};

function BindingRow(props: {
  readonly binding: PluginBinding;
  readonly release: PluginRelease | undefined;
  readonly parent: PluginBindingsProps;
  readonly settingsReadonly: boolean;
  readonly settingsVisible: boolean;
  readonly onReplace: (binding: PluginBinding) => void;
  readonly onRemove: () => void;
  readonly onOpen: (edit: PluginBinding) => void;
}): JSX.Element {
  const channel = props.parent.installation;
  const tracker = useInstallTracker(channel);
  const [installed, setInstalled] = createSignal(false);
  const artifacts = (): string => (props.release?.artifacts ?? []).map((a) => a.sha256).join(",");

  // The agent is asked again whenever the plug-in, its current release or the channel changes.
  createEffect(
    on(
      () => [props.binding.pluginId, props.release?.version, artifacts(), channel.connected()] as const,
      ([pluginId, version, , connected]) => {
        setInstalled(false);
        if (connected && version !== undefined) {
          void tracker.run(pluginId, false).then((answer) => setInstalled(answer));
        } else {
          tracker.cancel();
        }
      },
    ),
  );
  const download = createMemo(() =>
    channel.downloads().find((d) => d.package.kind === "plugin" && d.package.id === props.binding.pluginId),
  );
  createEffect(() => {
    const d = download();
    if (!d) return;
    if (d.phase === "installed") setInstalled(true);
    else if (isActiveDownload(d)) setInstalled(false);
  });

  const progress = (): PluginDownload | undefined => {
    const d = download();
    if (d && isActiveDownload(d)) return d;
    const own = tracker.progress();
    return own && isActiveDownload(own) ? own : undefined;
  };
  const name = (): string => props.release?.name || props.binding.pluginId;
  const label = (): string =>
    props.parent.scope === "project" ? `${name()} (${props.binding.alias})` : name();
  const hasSettings = (): boolean => editable(props.release);

  const switchOn = (): void => {
    const edit = { ...editCopy(props.binding, props.release), enabled: true };
    if (props.parent.inline || !hasSettings()) props.onReplace(edit);
    else props.onOpen(edit);
  };

  return (
    <div class={styles.bindingRow} data-testid="plugin-binding">
      <InputCheckbox
        label={`Abilita ${props.binding.alias}`}
        labelHidden
        checked={props.binding.enabled}
        readOnly={props.parent.readonly || (!props.binding.enabled && !installed())}
        onValueChange={(value) => {
          if (value === true) {
            if (installed()) switchOn();
          } else {
            props.onReplace({ ...props.binding, enabled: false });
          }
        }}
      />
      <span class={styles.bindingName}>{label()}</span>
      <Show when={!installed() && !tracker.pending() && progress() === undefined && !props.parent.readonly}>
        <Button
          variant="outlined"
          icon="download"
          disabled={!channel.connected()}
          onClick={() =>
            void tracker.run(props.binding.pluginId, true).then((answer) => setInstalled(answer))
          }
        >
          Installa
        </Button>
      </Show>
      <Show when={!props.parent.inline && props.binding.enabled && installed() && props.settingsVisible}>
        <Button
          variant="link"
          color="text"
          icon="settings"
          aria-label={`${props.settingsReadonly ? "Visualizza" : "Configura"} ${props.binding.alias}`}
          title={`${props.settingsReadonly ? "Visualizza" : "Configura"} ${props.binding.alias}`}
          disabled={!hasSettings()}
          onClick={() => props.onOpen(editCopy(props.binding, props.release))}
        />
      </Show>
      <Show when={!props.parent.readonly}>
        <Button
          variant="link"
          color="danger"
          icon="delete"
          aria-label={`Rimuovi ${props.binding.alias}`}
          title={`Rimuovi ${props.binding.alias}`}
          onClick={() => props.onRemove()}
        />
      </Show>
      <Show when={progress()}>
        {(shown) => (
          <div class={styles.bindingProgress}>
            <DownloadProgress
              name={name()}
              progress={shown()}
              cancel={tracker.pending() && shown().phase === "downloading" ? tracker.cancel : undefined}
            />
          </div>
        )}
      </Show>
      <Show
        when={
          props.parent.inline &&
          hasSettings() &&
          props.binding.enabled &&
          installed() &&
          props.settingsVisible
            ? props.release
            : undefined
        }
      >
        {(current) => (
          <div class={styles.bindingProgress}>
            <PluginSettings
              binding={props.binding}
              release={current()}
              readonly={props.settingsReadonly}
              scope={props.parent.scope}
              discovery={props.parent.discovery}
              machines={props.parent.machines}
              onChange={(next) => untrack(() => props.onReplace(next))}
            />
          </div>
        )}
      </Show>
    </div>
  );
}
