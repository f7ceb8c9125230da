import {
  createEffect,
  createMemo,
  createSignal,
  lazy,
  Match,
  Show,
  Suspense,
  Switch,
  untrack,
  type JSX,
} from "solid-js";
import { Card, InputCheckbox, InputSelect, InputText, Page, PageSection, Tabs } from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { useServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { useMachineCatalog } from "../connessione-macchinari/model";
import { awaitOrNotify } from "../settings/notifyFailures";
import { AgentStatusBadge, isOnline, ScriptStateBadge, useAgentPresence } from "./AgentStatus";
import {
  bindingsValid,
  CLEAN,
  defaultScriptProject,
  plantPatch,
  parseScriptProject,
  type DirtyParts,
  type ScriptProject,
} from "./model";
import { PluginBindings } from "./PluginBindings";
import { usePluginCatalog, usePluginInstallation } from "./PluginInstallation";
import { RuntimeOutput } from "./RuntimeOutput";
import { ScriptConsole } from "./ScriptConsole";
import styles from "./RuntimeAgents.module.css";

const TITLE = "Automazione impianto";
export const UNREADABLE_CONFIGURATION_TEXT = "La configurazione dell'impianto non è leggibile.";

const ScriptEditor = lazy(() => import("./ScriptEditor"));

/** Any automation flag of the machines opens a plant's automation. */
export const hasAutomationAccess = (p: PermissionTree): boolean => {
  const m = p.impianti;
  return (
    m.SCRIPT_LOG_VIEW ||
    m.SCRIPT_CONSOLE_USE ||
    m.AUTOMAZIONE_VIEW ||
    m.AUTOMAZIONE_MANAGE ||
    m.SCRIPT_VIEW ||
    m.SCRIPT_MANAGE ||
    m.PLUGIN_VIEW ||
    m.PLUGIN_MANAGE ||
    m.PLUGIN_CONFIGURATION_VIEW ||
    m.PLUGIN_CONFIGURATION_MANAGE
  );
};

type TabId = "script" | "plugins" | "output" | "console";

interface AgentOption {
  readonly id: number;
  readonly name: string;
  readonly enabled: boolean;
}

function PlantAutomationPage(props: WindowPageProps<{ readonly plantId: number }>): JSX.Element {
  const plantId = props.args.plantId;
  const permissions = usePermissions();
  const m = () => permissions.impianti;
  const assignmentVisible = (): boolean => m().AUTOMAZIONE_VIEW || m().AUTOMAZIONE_MANAGE;
  const assignmentEditable = (): boolean => m().AUTOMAZIONE_MANAGE;
  const saveOffered = (): boolean =>
    m().AUTOMAZIONE_MANAGE || m().SCRIPT_MANAGE || m().PLUGIN_MANAGE || m().PLUGIN_CONFIGURATION_MANAGE;
  const scriptTab = (): boolean => m().SCRIPT_VIEW || m().SCRIPT_MANAGE;
  const pluginTab = (): boolean =>
    m().PLUGIN_VIEW || m().PLUGIN_MANAGE || m().PLUGIN_CONFIGURATION_VIEW || m().PLUGIN_CONFIGURATION_MANAGE;

  const catalog = useMachineCatalog();
  const plugins = usePluginCatalog();
  const [agentRows, refetchAgents] = useServerQuery(() =>
    assignmentVisible() ? callDescriptor(api.runtime_agents.list_agents) : null,
  );
  const [plant, refetchPlant] = useServerQuery(() => callDescriptor(api.runtime_agents.get_plant, plantId));
  const presence = useAgentPresence(() => {
    void refetchAgents().catch(() => undefined);
    plugins.refresh();
  });

  const agents = createMemo((): readonly AgentOption[] =>
    mapSeq(agentRows() ?? [], (row) => ({ id: row.id, name: wireText(row.name), enabled: row.enabled })),
  );
  const plantName = (): string => catalog.plants().find((p) => p.id === plantId)?.name ?? "";
  const machines = createMemo(() =>
    catalog
      .machines()
      .filter((machine) => machine.plantId === plantId)
      .map((machine) => ({ id: machine.id, name: machine.name })),
  );

  const [project, setProject] = createSignal<ScriptProject>(defaultScriptProject());
  const [agentId, setAgentId] = createSignal<number | null>(null);
  const [enabled, setEnabled] = createSignal(false);
  const [revision, setRevision] = createSignal<bigint | null>(null);
  const [unreadable, setUnreadable] = createSignal(false);
  const [dirty, setDirty] = createSignal<DirtyParts>(CLEAN);
  const [saving, setSaving] = createSignal(false);
  const anyDirty = (): boolean => dirty().assignment || dirty().script || dirty().plugins;
  const mark = (part: keyof DirtyParts): void => void setDirty((d) => ({ ...d, [part]: true }));

  // What the server sends replaces the state only while nothing is being edited.
  createEffect(() => {
    const loaded = plant();
    if (!loaded || untrack(anyDirty)) return;
    const parsed = parseScriptProject(wireText(loaded.configuration));
    setUnreadable(parsed === null);
    setProject(parsed ?? defaultScriptProject());
    setAgentId(loaded.agent_id.variant === "Some" ? (loaded.agent_id.value ?? null) : null);
    setEnabled(loaded.enabled);
    setRevision(loaded.revision);
    setDirty(CLEAN);
  });
  const loaded = (): boolean => revision() !== null;

  const tabs = (): { id: TabId; label: string | null }[] => [
    { id: "script", label: scriptTab() ? "Script" : null },
    { id: "plugins", label: pluginTab() ? "Plugin" : null },
    { id: "output", label: m().SCRIPT_LOG_VIEW ? "Output" : null },
    { id: "console", label: m().SCRIPT_CONSOLE_USE ? "Console" : null },
  ];
  const [tab, setTab] = createSignal<TabId>("script");
  const currentTab = (): TabId | null => {
    const available = tabs().filter((t) => t.label !== null);
    return available.some((t) => t.id === tab()) ? tab() : (available[0]?.id ?? null);
  };

  const installTarget = () => (loaded() && pluginTab() ? { plantId } : null);
  const installation = usePluginInstallation(installTarget);

  const assignedAgent = (): AgentOption | undefined => agents().find((a) => a.id === agentId());
  const report = () => {
    const id = agentId();
    if (id === null) return undefined;
    return presence()
      ?.find((a) => a.agentId === id)
      ?.projects.find((p) => p.projectId === plantId);
  };
  const showStatus = (): boolean => agentId() !== null && permissions.runtime_agents.STATUS;

  const saveCall = useConnectedCall(api.runtime_agents.save_plant);
  const valid = (): boolean => !(enabled() && agentId() === null) && bindingsValid(project().plugins);
  const saveDisabled = (): boolean =>
    saving() || !anyDirty() || !loaded() || unreadable() || !valid() || saveCall() === null;
  const save = async (): Promise<void> => {
    const call = saveCall();
    const at = revision();
    if (!call || at === null || saveDisabled()) return;
    setSaving(true);
    try {
      const patch = plantPatch({ project: project(), agentId: agentId(), enabled: enabled() }, dirty());
      const result = await awaitOrNotify(call(plantId, at, patch));
      if (!result.success) return;
      setDirty(CLEAN);
      await refetchPlant().catch(() => undefined);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Page fabOnSave={saveOffered() ? save : undefined} fabDisabled={saveDisabled()}>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <div class={styles.header} data-testid="automation-header">
            <div style={{ "min-width": "14rem" }}>
              <InputText label="Impianto" value={plantName()} readonly />
            </div>
            <Show when={assignmentVisible()}>
              <div style={{ "min-width": "16rem" }}>
                <Show
                  when={assignmentEditable()}
                  fallback={<InputText label="Agente" value={assignedAgent()?.name ?? ""} readonly />}
                >
                  <InputSelect<number | null>
                    label="Agente"
                    required={enabled()}
                    items={[[null, ""] as const, ...agents().map((a) => [a.id, a.name] as const)]}
                    itemMode="pair"
                    value={agentId()}
                    readonly={saving()}
                    onValueChange={(id) => {
                      if (saving()) return;
                      setAgentId(id);
                      mark("assignment");
                    }}
                  />
                </Show>
              </div>
            </Show>
            <div class="pb-2">
              <InputCheckbox
                label="Abilitato"
                checked={enabled()}
                readOnly={!assignmentEditable() || saving()}
                onValueChange={(value) => {
                  setEnabled(value === true);
                  mark("assignment");
                }}
              />
            </div>
            <Show when={showStatus()}>
              <div class={styles.badges}>
                <AgentStatusBadge
                  enabled={assignedAgent()?.enabled ?? true}
                  online={isOnline(presence(), agentId() ?? 0)}
                />
                <ScriptStateBadge report={report()} />
              </div>
            </Show>
          </div>
          <Show when={showStatus() && report()?.detail}>
            <p class={styles.detail} data-testid="script-detail">
              {report()?.detail}
            </p>
          </Show>
          <Show when={unreadable()}>
            <p class="text-danger mt-2 mb-0" role="alert">
              {UNREADABLE_CONFIGURATION_TEXT}
            </p>
          </Show>
        </Card>
      </PageSection>
      <PageSection>
        <Tabs
          tabs={tabs().map((t) => t.label)}
          selectedIndex={tabs().findIndex((t) => t.id === currentTab())}
          onChange={(index) => setTab(tabs()[index]?.id ?? "script")}
        />
      </PageSection>
      <PageSection>
        <Card>
          <fieldset class={styles.fieldset} disabled={saving() || !loaded()}>
            <Switch>
              <Match when={currentTab() === "script"}>
                <Suspense>
                  <ScriptEditor
                    plantId={plantId}
                    value={project()}
                    readonly={saving() || !m().SCRIPT_MANAGE}
                    releases={plugins.releases()}
                    onChange={(next) => {
                      setProject(next);
                      mark("script");
                    }}
                  />
                </Suspense>
              </Match>
              <Match when={currentTab() === "plugins"}>
                <PluginBindings
                  value={project().plugins}
                  onChange={(bindings) => {
                    setProject((p) => ({ ...p, plugins: bindings }));
                    mark("plugins");
                  }}
                  releases={plugins.releases()}
                  scope="project"
                  installation={installation}
                  readonly={!m().PLUGIN_MANAGE}
                  settingsReadonly={!m().PLUGIN_CONFIGURATION_MANAGE}
                  settingsVisible={m().PLUGIN_CONFIGURATION_VIEW || m().PLUGIN_CONFIGURATION_MANAGE}
                  machines={machines()}
                  discovery={
                    m().PLUGIN_DISCOVER && revision() !== null
                      ? { plantId, revision: revision() ?? 0n }
                      : null
                  }
                />
              </Match>
              <Match when={currentTab() === "output"}>
                <RuntimeOutput plantId={plantId} />
              </Match>
              <Match when={currentTab() === "console"}>
                <ScriptConsole plantId={plantId} />
              </Match>
            </Switch>
          </fieldset>
        </Card>
      </PageSection>
    </Page>
  );
}

/** A plant's automation: its script project on an agent, and the plug-ins it uses. */
export const PlantAutomation = defineAppWindow({
  title: TITLE,
  guard: hasAutomationAccess,
  args: { plantId: argument.id },
  page: PlantAutomationPage,
});
