import { createEffect, createMemo, createSignal, For, Match, Show, Switch, type JSX } from "solid-js";
import {
  Button,
  Card,
  InputCheckbox,
  InputText,
  Page,
  PageSection,
  ProgressBar,
  Tabs,
  useCurrentWindow,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { api } from "../../tavix-api";
import type { RuntimeAgentDetailView } from "../../tavix-api/types";
import { useConnectedCall } from "../../tavix/directCall";
import { mapSeq, wireText } from "../../tavix/wire";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument, optional } from "../../windows/windowArguments";
import { awaitOrNotify } from "../settings/notifyFailures";
import { CriticalLogsPanel, useCriticalLogs } from "./CriticalLogs";
import { timeText } from "./console-history";
import { canOpenRuntimeAgents, canSeeCriticalLogs } from "./guards";
import { isActiveDownload, parseBindings, type PluginBinding } from "./model";
import { PluginBindings } from "./PluginBindings";
import { usePluginCatalog, usePluginInstallation } from "./PluginInstallation";
import { RuntimeOutput } from "./RuntimeOutput";
import styles from "./RuntimeAgents.module.css";

const TITLE = "Impostazioni agente";
export const UNREADABLE_BINDINGS_TEXT = "La configurazione dei plugin dell'agente non è leggibile.";
export const MAXIMUM_NAME = 128;

export interface AgentCredential {
  readonly id: number;
  readonly fingerprint: string;
  /** Seconds since 1970. */
  readonly notAfter: number;
  readonly revoked: boolean;
}

export interface AgentState {
  readonly automaticUpdates: boolean | undefined;
  readonly identifier: string;
  readonly id: number;
  readonly revision: bigint;
  readonly name: string;
  readonly enabled: boolean;
  readonly bindings: readonly PluginBinding[];
  /** The server's bindings text did not read as a list. */
  readonly unreadable: boolean;
  readonly credentials: readonly AgentCredential[];
}

/** The settings state of an agent as the server sent it. */
export function agentState(detail: RuntimeAgentDetailView): AgentState {
  let bindings: PluginBinding[] = [];
  let unreadable = false;
  try {
    const parsed: unknown = JSON.parse(wireText(detail.configuration));
    if (Array.isArray(parsed)) bindings = parseBindings(parsed);
    else unreadable = true;
  } catch {
    unreadable = true;
  }
  return {
    automaticUpdates:
      detail.automatic_updates.variant === "Some" ? detail.automatic_updates.value === true : undefined,
    identifier: wireText(detail.identifier),
    id: detail.id,
    revision: detail.revision,
    name: wireText(detail.name),
    enabled: detail.enabled,
    bindings,
    unreadable,
    credentials: mapSeq(detail.credentials, (k) => ({
      id: k.id,
      fingerprint: wireText(k.fingerprint),
      notAfter: Number(k.not_after),
      revoked: k.revoked,
    })),
  };
}

export type SaveAgentArguments = readonly [
  { readonly variant: "Some"; readonly value: boolean } | { readonly variant: "None" },
  number,
  bigint,
  string,
  boolean,
  string,
];

/** What a save sends: automatic updates only with the right to change them, bindings only when changed. */
export function saveAgentArguments(
  state: AgentState,
  bindingsChanged: boolean,
  permissions: PermissionTree,
): SaveAgentArguments {
  const updates =
    permissions.runtime_agents.UPDATE_MANAGE && state.automaticUpdates !== undefined
      ? ({ variant: "Some", value: state.automaticUpdates } as const)
      : ({ variant: "None" } as const);
  return [
    updates,
    state.id,
    state.revision,
    state.name,
    state.enabled,
    bindingsChanged ? JSON.stringify(state.bindings) : "",
  ];
}

export type AgentTab = "agent" | "critical" | "updates" | "output" | "certificates" | "plugins";

/** The tabs the user may see, in their order. */
export function agentTabs(p: PermissionTree): { readonly id: AgentTab; readonly label: string | null }[] {
  const a = p.runtime_agents;
  return [
    { id: "agent", label: "Agente" },
    { id: "critical", label: canSeeCriticalLogs(p) ? "Eventi critici" : null },
    { id: "updates", label: a.UPDATE_VIEW || a.UPDATE_MANAGE ? "Aggiornamenti" : null },
    { id: "output", label: a.LOG_VIEW ? "Output" : null },
    { id: "certificates", label: a.CREDENTIALS_VIEW ? "Certificati" : null },
    {
      id: "plugins",
      label:
        a.CONFIGURATION_VIEW || a.CONFIGURATION_MANAGE || a.PLUGINS_VIEW || a.PLUGINS_MANAGE
          ? "Plugin"
          : null,
    },
  ];
}

const dateFormat = new Intl.DateTimeFormat("it-IT", { day: "2-digit", month: "2-digit", year: "numeric" });
/** A credential's expiry (seconds since 1970) as an Italian date; empty for a time no date can hold. */
export const credentialDate = (seconds: number): string => timeText(dateFormat, seconds * 1000);

const sameState = (a: AgentState, b: AgentState): boolean =>
  a.name === b.name && a.enabled === b.enabled && a.automaticUpdates === b.automaticUpdates;

type Props = WindowPageProps<{ readonly id: number; readonly tab?: string; readonly onSaved?: () => void }>;

function AgentSettingsPage(props: Props): JSX.Element {
  const permissions = usePermissions();
  const a = () => permissions.runtime_agents;
  const currentWindow = useCurrentWindow();
  const catalog = usePluginCatalog();
  const getCall = useConnectedCall(api.runtime_agents.get_agent);
  const saveCall = useConnectedCall(api.runtime_agents.save_agent);
  const [state, setState] = createSignal<AgentState | null>(null);
  const [loadedCopy, setLoadedCopy] = createSignal<AgentState | null>(null);
  const [bindingsChanged, setBindingsChanged] = createSignal(false);
  const [saving, setSaving] = createSignal(false);
  const [tab, setTab] = createSignal<string>(props.args.tab ?? "agent");

  let requested = false;
  createEffect(() => {
    const call = getCall();
    if (!call || requested) return;
    requested = true;
    void awaitOrNotify(call(props.args.id)).then((result) => {
      if (!result.success) return;
      const loaded = agentState(result.value);
      setState(loaded);
      setLoadedCopy(loaded);
      setBindingsChanged(false);
      setTab(props.args.tab ?? "agent");
    });
  });

  const tabs = createMemo(() => agentTabs(permissions));
  const currentTab = (): AgentTab => {
    const available = tabs().filter((t) => t.label !== null);
    return available.find((t) => t.id === tab())?.id ?? "agent";
  };
  const critical = useCriticalLogs(() => ({ deviceUuid: state()?.identifier }));
  const unread = (): number => {
    const s = state();
    return s && critical.allowed() ? critical.unread(s.identifier) : 0;
  };

  const pluginsVisible = (): boolean =>
    a().CONFIGURATION_VIEW || a().CONFIGURATION_MANAGE || a().PLUGINS_VIEW || a().PLUGINS_MANAGE;
  const updatesVisible = (): boolean => a().UPDATE_VIEW || a().UPDATE_MANAGE;
  const installation = usePluginInstallation(() =>
    state() !== null && (pluginsVisible() || updatesVisible()) ? { agentId: props.args.id } : null,
  );
  const runtimeDownloads = () => installation.downloads().filter((d) => d.package.kind === "runtime");

  const dirty = (): boolean => {
    const s = state();
    const copy = loadedCopy();
    return s !== null && copy !== null && (bindingsChanged() || !sameState(s, copy));
  };
  const nameValid = (): boolean => {
    const name = state()?.name ?? "";
    return name.trim() !== "" && [...name].length <= MAXIMUM_NAME;
  };
  const saveOffered = (): boolean =>
    a().MANAGE || a().CONFIGURATION_MANAGE || a().PLUGINS_MANAGE || a().UPDATE_MANAGE;
  const saveDisabled = (): boolean => saving() || !dirty() || !nameValid() || saveCall() === null;
  const update = (change: Partial<AgentState>): void => void setState((s) => (s ? { ...s, ...change } : s));

  const save = async (): Promise<void> => {
    const call = saveCall();
    const s = state();
    if (!call || !s || saveDisabled()) return;
    setSaving(true);
    try {
      const result = await awaitOrNotify(call(...saveAgentArguments(s, bindingsChanged(), permissions)));
      if (!result.success) return;
      props.args.onSaved?.();
      currentWindow?.close();
    } finally {
      setSaving(false);
    }
  };

  return (
    <Page fabOnSave={saveOffered() ? save : undefined} fabDisabled={saveDisabled()}>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <div class={styles.tabBar}>
          <Tabs
            tabs={tabs().map((t) => t.label)}
            selectedIndex={tabs().findIndex((t) => t.id === currentTab())}
            onChange={(index) => setTab(tabs()[index]?.id ?? "agent")}
          />
          <Show when={unread() > 0 && currentTab() !== "critical"}>
            <Button color="danger" variant="outlined" icon="error_outline" onClick={() => setTab("critical")}>
              {`Eventi critici: ${unread()}`}
            </Button>
          </Show>
        </div>
      </PageSection>
      <PageSection>
        <Card>
          <Show when={state()}>
            {(s) => (
              <form
                onSubmit={(event) => {
                  event.preventDefault();
                  void save();
                }}
              >
                <fieldset class={styles.fieldset} disabled={saving()}>
                  <Switch>
                    <Match when={currentTab() === "agent"}>
                      <div class={styles.agentForm}>
                        <Show when={s().identifier !== ""}>
                          <InputText label="Identificativo" value={s().identifier} readonly />
                        </Show>
                        <InputText
                          label="Nome"
                          required
                          maxLength={MAXIMUM_NAME}
                          value={s().name}
                          readonly={!a().MANAGE}
                          invalid={!nameValid()}
                          onInput={(event) =>
                            update({ name: (event.currentTarget as HTMLInputElement).value })
                          }
                          onValueChange={(name) => update({ name: name ?? "" })}
                        />
                        <InputCheckbox
                          label="Abilitato"
                          checked={s().enabled}
                          readOnly={!a().MANAGE}
                          onValueChange={(value) => update({ enabled: value === true })}
                        />
                      </div>
                    </Match>
                    <Match when={currentTab() === "critical"}>
                      <CriticalLogsPanel identifier={s().identifier} />
                    </Match>
                    <Match when={currentTab() === "updates"}>
                      <InputCheckbox
                        label="Aggiornamenti automatici"
                        checked={s().automaticUpdates === true}
                        readOnly={!a().UPDATE_MANAGE}
                        onValueChange={(value) => update({ automaticUpdates: value === true })}
                      />
                      <For each={runtimeDownloads()}>
                        {(download) => (
                          <Switch>
                            <Match when={isActiveDownload(download)}>
                              <div class={styles.bindingProgress}>
                                <ProgressBar
                                  value={download.received}
                                  maximum={download.bytes}
                                  label="Vantrel local agent"
                                />
                              </div>
                            </Match>
                            <Match when={download.phase === "failed"}>
                              <p class="text-danger mt-2 mb-0" role="alert">
                                {download.detail}
                              </p>
                            </Match>
                          </Switch>
                        )}
                      </For>
                    </Match>
                    <Match when={currentTab() === "output"}>
                      <RuntimeOutput agentId={s().id} />
                    </Match>
                    <Match when={currentTab() === "certificates"}>
                      <div class={styles.credentials} data-testid="credentials">
                        <For each={s().credentials}>
                          {(k) => (
                            <div class={styles.credential}>
                              <span class={styles.fingerprint}>{k.fingerprint}</span>
                              <span>{k.revoked ? "Revocato" : credentialDate(k.notAfter)}</span>
                            </div>
                          )}
                        </For>
                      </div>
                    </Match>
                    <Match when={currentTab() === "plugins"}>
                      <Show when={s().unreadable}>
                        <p class="text-danger mt-0" role="alert">
                          {UNREADABLE_BINDINGS_TEXT}
                        </p>
                      </Show>
                      <PluginBindings
                        value={s().bindings}
                        onChange={(bindings) => {
                          update({ bindings });
                          setBindingsChanged(true);
                        }}
                        releases={catalog.releases()}
                        scope="agent"
                        inline
                        installation={installation}
                        readonly={!a().PLUGINS_MANAGE || s().unreadable}
                        settingsReadonly={!a().CONFIGURATION_MANAGE || s().unreadable}
                        settingsVisible={a().CONFIGURATION_VIEW || a().CONFIGURATION_MANAGE}
                        discovery={a().DISCOVER ? { agentId: s().id, revision: s().revision } : null}
                      />
                    </Match>
                  </Switch>
                </fieldset>
              </form>
            )}
          </Show>
        </Card>
      </PageSection>
    </Page>
  );
}

/** One agent's settings; the opener may choose the first tab and hear of a save. */
export const AgentSettings = defineAppWindow({
  title: TITLE,
  guard: canOpenRuntimeAgents,
  args: { id: argument.id, tab: optional(argument.text), onSaved: optional(argument.callback) },
  page: AgentSettingsPage,
});
