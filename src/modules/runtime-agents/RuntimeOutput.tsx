import { createEffect, createMemo, createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { Button, InputCheckbox, InputSelect, InputText } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type { SnapshotView } from "../../tavix-api/types";
import { presentRpcError } from "../../tavix/rpcErrors";
import { mapSeq, wireText } from "../../tavix/wire";
import {
  levelName,
  LINE_LIFETIME_MS,
  lineIsoTime,
  lineTime,
  pruneHistory,
  type LogLine,
} from "./console-history";
import { followStream } from "./liveStream";
import styles from "./RuntimeAgents.module.css";

/** How often the history drops what expired while nothing arrived. */
export const OUTPUT_PRUNE_MS = 30_000;

// 0 stands for every level: no line is below it.
const LEVELS: readonly (readonly [number, string])[] = [
  [0, "Tutti"],
  [1, "Info"],
  [2, "Avvisi"],
  [3, "Errori"],
];

const LIFETIME = BigInt(LINE_LIFETIME_MS);

/** How long the server still keeps an entry, as a line's lifetime from now: 0 once it is past. */
export function retainedFor(receivedMs: bigint, retainSinceMs: bigint): number {
  const left = receivedMs - retainSinceMs;
  if (left <= 0n) return 0;
  return Number(left > LIFETIME ? LIFETIME : left);
}

/** A snapshot's entries as history lines, read at `now`. */
export function snapshotLines(snapshot: SnapshotView, now: number): LogLine[] {
  return mapSeq(snapshot.entries, (entry) => ({
    timestamp: Number(entry.record.timestamp_ms),
    severity: entry.record.severity,
    source: wireText(entry.record.source),
    text: wireText(entry.record.message),
    expiresAt: now + retainedFor(entry.received_ms, snapshot.retain_since_ms),
  }));
}

/** The lines shown at a level (none: all) and, with a search, whose source or text holds it. */
export function shownLines(lines: readonly LogLine[], level: number | null, search: string): LogLine[] {
  const needle = search.toLocaleLowerCase();
  return lines.filter(
    (line) =>
      (level === null || line.severity >= level) &&
      (needle === "" ||
        line.source.toLocaleLowerCase().includes(needle) ||
        line.text.toLocaleLowerCase().includes(needle)),
  );
}

export const limitedText = (count: number | bigint): string =>
  `${count.toLocaleString("it-IT")} messaggi limitati`;

const severityClass = (severity: number): string | undefined =>
  severity === 3 ? styles.error : severity === 2 ? styles.warning : undefined;

/** Keeps a log element scrolled to its end after every change, while `enabled` holds. */
export function followEnd(
  element: () => HTMLElement | undefined,
  track: () => unknown,
  enabled: () => boolean,
) {
  createEffect(() => {
    track();
    const list = element();
    if (list && enabled()) list.scrollTop = list.scrollHeight;
  });
}

/** One line of an output or console log: its time, level (when asked), source and text. */
export function LogRow(props: {
  readonly line: LogLine;
  readonly class: string;
  readonly level?: boolean;
}): JSX.Element {
  return (
    <div class={props.class}>
      <time datetime={lineIsoTime(props.line.timestamp)}>{lineTime(props.line.timestamp)}</time>
      <Show when={props.level}>
        <span class={styles.level}>{levelName(props.line.severity)}</span>
      </Show>
      <span class={styles.source} title={props.line.source}>
        {props.line.source}
      </span>
      <pre class={styles.text}>{props.line.text}</pre>
    </div>
  );
}

/** The live output of a plant's scripts or of an agent. */
export function RuntimeOutput(props: { readonly plantId?: number; readonly agentId?: number }): JSX.Element {
  const [lines, setLines] = createSignal<LogLine[]>([]);
  const [level, setLevel] = createSignal(0);
  const [search, setSearch] = createSignal("");
  const [autoScroll, setAutoScroll] = createSignal(true);
  const [dropped, setDropped] = createSignal(0n);
  let cursor = 0n;
  let failurePresented = false;

  const prune = setInterval(() => setLines((current) => pruneHistory(current, [])), OUTPUT_PRUNE_MS);
  onCleanup(() => clearInterval(prune));

  followStream<SnapshotView>({
    enabled: () => (props.plantId ?? 0) !== 0 || (props.agentId ?? 0) !== 0,
    open: () => api.runtime_agents.logs(props.plantId ?? 0, props.agentId ?? 0, cursor),
    item: (snapshot) => {
      const now = Date.now();
      const incoming = snapshotLines(snapshot, now);
      cursor = snapshot.cursor;
      setDropped(snapshot.dropped);
      failurePresented = false;
      setLines((current) => pruneHistory(current, incoming, now));
    },
    failure: (error) => {
      if (failurePresented) return;
      failurePresented = true;
      presentRpcError(error);
    },
    reset: () => {
      cursor = 0n;
      setLines([]);
      setDropped(0n);
    },
  });

  const shown = createMemo(() => shownLines(lines(), level() || null, search()));
  const [list, setList] = createSignal<HTMLDivElement>();
  followEnd(list, shown, autoScroll);

  return (
    <div class={styles.output} data-testid="runtime-output">
      <div class={styles.toolbar}>
        <div style={{ "min-width": "9rem" }}>
          <InputSelect<number>
            label="Livello"
            items={LEVELS}
            itemMode="pair"
            value={level()}
            onValueChange={(value) => setLevel(value ?? 0)}
          />
        </div>
        <div style={{ "min-width": "14rem" }}>
          <InputText label="Cerca nell'output" value={search()} onValueChange={(v) => setSearch(v ?? "")} />
        </div>
        <div class="pb-2">
          <InputCheckbox
            label="Scorri automaticamente"
            checked={autoScroll()}
            onValueChange={(value) => setAutoScroll(value === true)}
          />
        </div>
        <div class="pb-2">
          <Button
            icon="clear_all"
            variant="outlined"
            disabled={lines().length === 0}
            onClick={() => setLines([])}
          >
            Pulisci vista
          </Button>
        </div>
      </div>
      <div ref={setList} class={styles.outputList} role="log" aria-label="Output runtime" aria-live="off">
        <For each={shown()}>
          {(line) => (
            <LogRow line={line} class={`${styles.outputLine} ${severityClass(line.severity) ?? ""}`} level />
          )}
        </For>
      </div>
      <Show when={dropped() > 0n}>
        <p class={styles.limited}>{limitedText(dropped())}</p>
      </Show>
    </div>
  );
}
