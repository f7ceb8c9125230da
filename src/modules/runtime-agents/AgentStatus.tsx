import { createSignal, untrack, type Accessor, type JSX } from "solid-js";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { presentRpcError } from "../../tavix/rpcErrors";
import { asRecord, isObject } from "../../declarative-ui/model";
import { followLiveStream } from "./liveStream";
import styles from "./RuntimeAgents.module.css";

export type ProjectState = "preparing" | "running" | "stopped" | "failed";

export interface ProjectReport {
  readonly projectId: number;
  readonly state: string;
  readonly detail: string;
}

/** An online agent and how its projects run. */
export interface AgentPresence {
  readonly agentId: number;
  readonly projects: readonly ProjectReport[];
}

export interface PresenceItem {
  readonly agents: readonly AgentPresence[];
  readonly configurationRevision: unknown;
}

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const numberOf = (value: unknown): number => (typeof value === "number" ? value : Number(value ?? 0));

/** A presence item as the agents stream sends it. */
export function readPresence(value: unknown): PresenceItem {
  const record = asRecord(value);
  return {
    agents: listOf(record.agents)
      .filter(isObject)
      .map((agent) => ({
        agentId: numberOf(agent.agentId),
        projects: listOf(agent.projects)
          .filter(isObject)
          .map((project) => ({
            projectId: numberOf(project.projectId),
            state: typeof project.state === "string" ? project.state : "",
            detail: typeof project.detail === "string" ? project.detail : "",
          })),
      })),
    configurationRevision: record.configurationRevision,
  };
}

/**
 * Follows which agents are connected (undefined while that is not known: before the first item,
 * after a failure, without the status permission). `onRevision` runs, untracked, whenever an item's
 * configuration revision differs from the previous item's; never on the first one.
 */
export function useAgentPresence(onRevision?: () => void): Accessor<readonly AgentPresence[] | undefined> {
  const permissions = usePermissions();
  const [agents, setAgents] = createSignal<readonly AgentPresence[] | undefined>(undefined);
  let previous: { revision: unknown } | null = null;
  followLiveStream({
    enabled: () => permissions.runtime_agents.STATUS,
    open: () => api.runtime_agents.presence(),
    item: (value) => {
      const item = readPresence(value);
      setAgents(item.agents);
      const changed = previous !== null && String(previous.revision) !== String(item.configurationRevision);
      previous = { revision: item.configurationRevision };
      if (changed && onRevision) untrack(onRevision);
    },
    failure: (error) => {
      setAgents(undefined);
      presentRpcError(error);
    },
    reset: () => {
      previous = null;
      setAgents(undefined);
    },
  });
  return agents;
}

/** Whether the agent is online: undefined while presence is not known. */
export const isOnline = (
  presence: readonly AgentPresence[] | undefined,
  agentId: number,
): boolean | undefined => (presence === undefined ? undefined : presence.some((a) => a.agentId === agentId));

export function agentStatusText(enabled: boolean, online: boolean | undefined): string {
  if (!enabled) return "Disabilitato";
  if (online === undefined) return "";
  return online ? "Collegato" : "Scollegato";
}

export function AgentStatusBadge(props: {
  readonly enabled: boolean;
  readonly online: boolean | undefined;
}): JSX.Element {
  return (
    <span
      class={`${styles.badge} ${props.online === true && props.enabled ? styles.online : styles.offline}`}
      data-testid="agent-status"
    >
      {agentStatusText(props.enabled, props.online)}
    </span>
  );
}

const STATE_TEXT: Readonly<Record<ProjectState, string>> = {
  preparing: "Avvio",
  running: "In esecuzione",
  stopped: "Arrestato",
  failed: "Errore",
};
const STATE_CLASS: Readonly<Record<ProjectState, string | undefined>> = {
  preparing: styles.pending,
  running: styles.online,
  stopped: styles.offline,
  failed: styles.failed,
};

const stateOf = (report: { readonly state?: string }): ProjectState =>
  report.state !== undefined && report.state in STATE_TEXT ? (report.state as ProjectState) : "stopped";

export function ScriptStateBadge(props: {
  readonly report: { readonly state?: string; readonly detail?: string } | undefined;
}): JSX.Element {
  return (
    <span
      class={`${styles.badge} ${props.report ? STATE_CLASS[stateOf(props.report)] : ""}`}
      title={props.report?.detail || undefined}
      data-testid="script-state"
    >
      {props.report ? STATE_TEXT[stateOf(props.report)] : ""}
    </span>
  );
}
