import { createMemo, createSignal, For, Show, type Accessor, type JSX } from "solid-js";
import { Button, Card, InputCheckbox, PageSection, Page } from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useConnectedCall } from "../../tavix/directCall";
import { asRecord, isObject } from "../../declarative-ui/model";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { awaitOrNotify } from "../settings/notifyFailures";
import { lineIsoTime, timeText } from "./console-history";
import { canSeeCriticalLogs } from "./guards";
import { followLiveStream } from "./liveStream";
import styles from "./RuntimeAgents.module.css";

const TITLE = "Eventi critici";

export interface CriticalLogEntry {
  readonly id: number;
  readonly createdMs: number;
  readonly agentName: string;
  readonly acknowledgedMs: number | null;
  readonly source: string;
  readonly detail: string;
}

export interface CriticalLogsSnapshot {
  readonly rows: readonly CriticalLogEntry[];
  readonly hasMore: boolean;
  readonly counts: readonly { readonly deviceUuid: string; readonly count: number }[];
}

export interface CriticalLogsFilter {
  readonly deviceUuid?: string;
  readonly beforeId?: number;
  readonly onlyUnread?: boolean;
}

export const EMPTY_CRITICAL_LOGS: CriticalLogsSnapshot = Object.freeze({
  rows: [],
  hasMore: false,
  counts: [],
});

const list = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter(isObject) : [];
const num = (value: unknown): number => (typeof value === "number" ? value : Number(value ?? 0));
const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** A critical events page as the stream sends it. */
export function readCriticalLogs(value: unknown): CriticalLogsSnapshot {
  const page = asRecord(value);
  return {
    rows: list(page.rows).map((row) => ({
      id: num(row.id),
      createdMs: num(row.createdMs),
      agentName: str(row.agentName),
      acknowledgedMs:
        row.acknowledgedMs === null || row.acknowledgedMs === undefined ? null : num(row.acknowledgedMs),
      source: str(row.source),
      detail: str(row.detail),
    })),
    hasMore: page.hasMore === true,
    counts: list(page.counts).map((c) => ({ deviceUuid: str(c.deviceUuid), count: num(c.count) })),
  };
}

/** Unread events of one agent identifier, or of all of them. */
export const unreadOf = (snapshot: CriticalLogsSnapshot, identifier?: string): number =>
  snapshot.counts.reduce(
    (sum, c) => (identifier === undefined || c.deviceUuid === identifier ? sum + c.count : sum),
    0,
  );

/** Follows a page of critical events; empty while not allowed or not connected. */
export function useCriticalLogs(filter: Accessor<CriticalLogsFilter>): {
  readonly allowed: Accessor<boolean>;
  readonly snapshot: Accessor<CriticalLogsSnapshot>;
  readonly unread: (identifier?: string) => number;
} {
  const permissions = usePermissions();
  const allowed = (): boolean => canSeeCriticalLogs(permissions);
  const [snapshot, setSnapshot] = createSignal<CriticalLogsSnapshot>(EMPTY_CRITICAL_LOGS);
  let presented = false;
  followLiveStream({
    enabled: () => {
      const f = filter();
      void [f.deviceUuid, f.beforeId, f.onlyUnread];
      return allowed();
    },
    open: () => {
      const f = filter();
      return api.runtime_agents.critical_logs(
        f.deviceUuid ?? "",
        BigInt(f.beforeId ?? 0),
        f.onlyUnread ?? false,
      );
    },
    item: (value) => {
      presented = false;
      setSnapshot(readCriticalLogs(value));
    },
    failure: (error) => {
      if (presented) return;
      presented = true;
      presentRpcError(error);
    },
    reset: () => setSnapshot(EMPTY_CRITICAL_LOGS),
  });
  return { allowed, snapshot, unread: (identifier) => unreadOf(snapshot(), identifier) };
}

const SOURCES: Readonly<Record<string, string>> = {
  runtimeUpdate: "Aggiornamento agente",
  configurationUpdate: "Aggiornamento configurazione",
};
export const sourceText = (source: string): string => SOURCES[source] ?? source;

const dateTime = new Intl.DateTimeFormat("it-IT", { dateStyle: "short", timeStyle: "medium" });

/** The critical events, of one agent or of all, page by page. */
export function CriticalLogsPanel(props: { readonly identifier?: string }): JSX.Element {
  const permissions = usePermissions();
  const [stack, setStack] = createSignal<readonly number[]>([0]);
  const [onlyUnread, setOnlyUnread] = createSignal(false);
  const [acknowledging, setAcknowledging] = createSignal(false);
  const filter = createMemo((): CriticalLogsFilter => ({
    deviceUuid: props.identifier,
    beforeId: stack()[stack().length - 1] ?? 0,
    onlyUnread: onlyUnread(),
  }));
  const logs = useCriticalLogs(filter);
  const acknowledge = useConnectedCall(api.runtime_agents.acknowledge_critical_log);
  const markRead = async (id: number): Promise<void> => {
    const call = acknowledge();
    if (!call || acknowledging()) return;
    setAcknowledging(true);
    try {
      await awaitOrNotify(call(BigInt(id)));
    } finally {
      setAcknowledging(false);
    }
  };
  const rows = (): readonly CriticalLogEntry[] => logs.snapshot().rows;
  const paged = (): boolean => stack().length > 1 || logs.snapshot().hasMore;

  return (
    <div class={styles.critical} data-testid="critical-logs">
      <InputCheckbox
        label="Solo da leggere"
        checked={onlyUnread()}
        onValueChange={(value) => {
          setOnlyUnread(value === true);
          setStack([0]);
        }}
      />
      <ul class={styles.criticalList} role="log" aria-label="Eventi critici" aria-live="off">
        <For each={rows()}>
          {(row) => (
            <li class={styles.criticalRow}>
              <div class={styles.criticalHead}>
                <time datetime={lineIsoTime(row.createdMs)}>{timeText(dateTime, row.createdMs)}</time>
                <strong>{row.agentName}</strong>
                <span class={`${styles.badge} ${styles.failed}`}>Critico</span>
                <Show when={row.acknowledgedMs === null} fallback={<span class={styles.read}>Letto</span>}>
                  <Show when={permissions.runtime_agents.CRITICAL_LOG_ACKNOWLEDGE}>
                    <Button
                      variant="link"
                      icon="done"
                      disabled={acknowledging() || acknowledge() === null}
                      onClick={() => void markRead(row.id)}
                    >
                      Segna come letto
                    </Button>
                  </Show>
                </Show>
              </div>
              <div class={styles.criticalSource}>{sourceText(row.source)}</div>
              <div class={styles.criticalDetail}>{row.detail}</div>
            </li>
          )}
        </For>
      </ul>
      <Show when={paged()}>
        <div class={styles.paging}>
          <Button
            variant="outlined"
            icon="chevron_left"
            disabled={stack().length <= 1}
            onClick={() => setStack((s) => (s.length > 1 ? s.slice(0, -1) : s))}
          >
            Precedenti
          </Button>
          <Button
            variant="outlined"
            icon="chevron_right"
            disabled={!logs.snapshot().hasMore}
            onClick={() => {
              const last = rows()[rows().length - 1];
              if (last) setStack((s) => [...s, last.id]);
            }}
          >
            Successivi
          </Button>
        </div>
      </Show>
    </div>
  );
}

function CriticalLogsPage(): JSX.Element {
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <CriticalLogsPanel />
        </Card>
      </PageSection>
    </Page>
  );
}

/** The agents' critical events. */
export const CriticalLogs = defineAppWindow({
  title: TITLE,
  guard: canSeeCriticalLogs,
  args: noArguments,
  page: CriticalLogsPage,
});
