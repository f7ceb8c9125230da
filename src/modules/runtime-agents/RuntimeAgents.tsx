import { createMemo, createSignal, getOwner, Show, type JSX } from "solid-js";
import {
  Button,
  Card,
  DeleteConfirm,
  IconButton,
  InputSelect,
  InputText,
  Page,
  PageSection,
  useWindowManager,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { useServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { createRowAtOpen } from "../../tables/rowActions";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { withContexts } from "../articoli/cellContexts";
import { RowAction } from "../connessione-macchinari/rowActions";
import { awaitOrNotify } from "../settings/notifyFailures";
import { AgentSettings } from "./AgentSettings";
import { AgentStatusBadge, isOnline, useAgentPresence, type AgentPresence } from "./AgentStatus";
import { CriticalLogs, useCriticalLogs } from "./CriticalLogs";
import { canEditAgents, canOpenRuntimeAgents, canSeeCriticalLogs } from "./guards";
import { usePluginCatalog } from "./PluginInstallation";
import styles from "./RuntimeAgents.module.css";

export { canOpenRuntimeAgents } from "./guards";

const TITLE = "Remote agents";

/** A row of the agents list. */
export interface AgentRow {
  readonly id: number;
  readonly identifier: string;
  readonly name: string;
  readonly enabled: boolean;
  readonly revision: bigint;
  /** Its running projects of a plant. */
  readonly scripts: number;
  /** Its failed projects, of a plant or not. */
  readonly failures: number;
}

export type StatusFilter = "all" | "online" | "offline" | "disabled";

const STATUS_ITEMS: readonly (readonly [StatusFilter, string])[] = [
  ["all", "Tutti"],
  ["online", "Collegati"],
  ["offline", "Scollegati"],
  ["disabled", "Disabilitati"],
];

/** The list's counts of an agent from the presence. */
export function projectCounts(
  presence: readonly AgentPresence[] | undefined,
  agentId: number,
): { scripts: number; failures: number } {
  const projects = presence?.find((a) => a.agentId === agentId)?.projects ?? [];
  return {
    scripts: projects.filter((p) => p.projectId !== 0 && p.state === "running").length,
    failures: projects.filter((p) => p.state === "failed").length,
  };
}

/** Whether a row passes the name and state filters. */
export function matchesAgentFilter(
  row: AgentRow,
  name: string,
  status: StatusFilter,
  presence: readonly AgentPresence[] | undefined,
): boolean {
  if (name !== "" && !row.name.toLocaleLowerCase().includes(name.toLocaleLowerCase())) return false;
  const online = isOnline(presence, row.id);
  switch (status) {
    case "online":
      return row.enabled && online === true;
    case "offline":
      return row.enabled && online !== true;
    case "disabled":
      return !row.enabled;
    default:
      return true;
  }
}

export const deleteText = (name: string): string =>
  `Rimuovere ${name}? I certificati saranno eliminati e gli impianti scollegati dall’agente.`;

function RuntimeAgentsPage(): JSX.Element {
  const owner = getOwner();
  const permissions = usePermissions();
  const p = () => permissions.runtime_agents;
  const manager = useWindowManager();
  const [listed, refetch] = useServerQuery(() => callDescriptor(api.runtime_agents.list_agents));
  const refresh = (): void => void refetch().catch(() => undefined);
  const catalog = usePluginCatalog();
  const critical = useCriticalLogs(() => ({}));
  const presence = useAgentPresence(() => {
    refresh();
    catalog.refresh();
  });
  const [name, setName] = createSignal("");
  const [status, setStatus] = createSignal<StatusFilter>("all");

  const rows = createMemo((): AgentRow[] =>
    mapSeq(listed() ?? [], (row) => ({
      id: row.id,
      identifier: wireText(row.identifier),
      name: wireText(row.name),
      enabled: row.enabled,
      revision: row.revision,
      ...projectCounts(presence(), row.id),
    })),
  );
  const shown = createMemo(() =>
    rows().filter((row) => matchesAgentFilter(row, name(), status(), presence())),
  );

  const deleteCall = useConnectedCall(api.runtime_agents.delete_agent);
  const remove = async (row: AgentRow): Promise<void> => {
    const call = deleteCall();
    if (!call) return;
    const result = await awaitOrNotify(call(row.id, row.revision));
    if (result.success) refresh();
  };
  const openSettings = (row: AgentRow, tab?: string): void =>
    void manager.open(AgentSettings, { id: row.id, tab, onSaved: refresh });

  const columns: TableColumns<AgentRow> = {
    name: {
      title: "Agente",
      exportData: "name",
      createCell: (cell) =>
        withContexts(owner, () => (
          <span class={styles.agentName}>
            <span data-testid="agent-name">{cell.row().name}</span>
            <Show when={critical.unread(cell.row().identifier) > 0}>
              <Button
                variant="link"
                color="danger"
                size="compact"
                class={styles.unreadLink}
                aria-label={`Eventi critici di ${cell.row().name}`}
                onClick={() => openSettings(cell.row(), "critical")}
              >
                {critical.unread(cell.row().identifier)}
              </Button>
            </Show>
          </span>
        )),
    },
    scripts: { title: "Script attivi", data: "scripts" },
    failures: { title: "Errori", data: "failures" },
    status: {
      title: "",
      exportData: (row) => (isOnline(presence(), row.id) === true ? "Collegato" : "Scollegato"),
      createCell: (cell) =>
        withContexts(owner, () => (
          <AgentStatusBadge enabled={cell.row().enabled} online={isOnline(presence(), cell.row().id)} />
        )),
    },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => {
        const removed = createRowAtOpen(() => cell.row());
        return withContexts(owner, () => (
          <div class={styles.rowActions}>
            <RowAction
              icon={canEditAgents(permissions) ? "edit" : "visibility"}
              label={`${canEditAgents(permissions) ? "Modifica" : "Visualizza"} ${cell.row().name}`}
              onClick={() => openSettings(cell.row())}
            />
            <Show when={p().DELETE}>
              <DeleteConfirm
                title="Rimuovi Remote agent"
                content={deleteText(removed.row().name)}
                confirm={() => remove(removed.row())}
                trigger={(ref) => (
                  <IconButton
                    ref={ref}
                    variant="link"
                    color="danger"
                    icon="delete"
                    aria-label={`Rimuovi ${cell.row().name}`}
                    title={`Rimuovi ${cell.row().name}`}
                    onClick={removed.open}
                  />
                )}
              />
            </Show>
          </div>
        ));
      },
    },
  };
  const display = (): ColumnDisplayProps[] => [
    { key: "name", width: 1, minWidth: "12rem" },
    { key: "scripts", width: "8rem", hidden: !p().STATUS },
    { key: "failures", width: "6rem", hidden: !p().STATUS },
    { key: "status", width: "10rem", hidden: !p().STATUS },
    { key: "actions", width: p().DELETE ? "7rem" : "3.5rem" },
  ];
  const unread = (): number => critical.unread();

  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <div class={styles.filters}>
            <InputText label="Agente" value={name()} onValueChange={(v) => setName(v ?? "")} />
            <Show when={p().STATUS}>
              <div style={{ "min-width": "10rem" }}>
                <InputSelect<StatusFilter>
                  label="Stato"
                  items={STATUS_ITEMS}
                  itemMode="pair"
                  value={status()}
                  onValueChange={(v) => setStatus(v ?? "all")}
                />
              </div>
            </Show>
            <Show when={canSeeCriticalLogs(permissions)}>
              <div class="pb-2">
                <Button
                  icon="error_outline"
                  variant="outlined"
                  color={unread() > 0 ? "danger" : "primary"}
                  onClick={() => void manager.open(CriticalLogs)}
                >
                  {unread() > 0 ? `Eventi critici: ${unread()}` : "Eventi critici"}
                </Button>
              </div>
            </Show>
          </div>
        </Card>
      </PageSection>
      <VantrelTable<AgentRow>
        data={shown()}
        rowKey={(row) => row.id}
        exportName={TITLE}
        sticky
        columns={columns}
        columnsDisplayProps={display()}
      />
    </Page>
  );
}

/** The list of runtime agents. */
export const RuntimeAgents = defineAppWindow({
  title: TITLE,
  guard: canOpenRuntimeAgents,
  args: noArguments,
  page: RuntimeAgentsPage,
});
