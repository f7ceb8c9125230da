import { createEffect, createSignal, For, on, onCleanup, Show, type JSX } from "solid-js";
import { Button, InputTextArea, useIsMounted } from "@vantrel/plinthkit";
import { useTavixConnection } from "../../tavix/connection";
import { api } from "../../tavix-api";
import type { ReplyView } from "../../tavix-api/types";
import { errorText, presentRpcError } from "../../tavix/rpcErrors";
import { mapSeq, wireText } from "../../tavix/wire";
import { LINE_LIFETIME_MS, pruneHistory, type LogLine } from "./console-history";
import { followEnd, limitedText, LogRow } from "./RuntimeOutput";
import styles from "./RuntimeAgents.module.css";

export const COMMAND_LIMIT_BYTES = 65_536;
export const COMMAND_TOO_LONG_TEXT = "Il comando supera il limite di 64 KiB.";
export const FIRST_POLL_MS = 1_000;
export const POLL_MS = 8_000;
export const CONSOLE_TICK_MS = 1_000;
export const CONSOLE_IDLE_MS = 30_000;

const RUN = 1;
const POLL = 2;
const CLOSE = 3;

const encoder = new TextEncoder();
/** Whether a command fits what the agent accepts, counted in UTF-8 bytes. */
export const commandFits = (text: string): boolean => encoder.encode(text).length <= COMMAND_LIMIT_BYTES;

const line = (text: string, severity: number, source: string, now: number): LogLine => ({
  timestamp: now,
  severity,
  source,
  text,
  expiresAt: now + LINE_LIFETIME_MS,
});

/** A reply's lines: the agent's records (not its echo of the command) and then the command's result. */
export function replyLines(reply: ReplyView, now: number): LogLine[] {
  const out = mapSeq(reply.output.records, (record) => ({
    timestamp: Number(record.timestamp_ms),
    severity: record.severity,
    source: wireText(record.source),
    text: wireText(record.message),
    expiresAt: now + LINE_LIFETIME_MS,
  })).filter((record) => !(record.source === "console" && record.severity === 0));
  const result = wireText(reply.text);
  if (result !== "") out.push(line(result, reply.failed !== 0 ? 3 : 1, "risultato", now));
  return out;
}

/** A JavaScript console on the agent that runs the plant's scripts. */
export function ScriptConsole(props: { readonly plantId: number }): JSX.Element {
  const connection = useTavixConnection();
  const shown = useIsMounted();
  const connected = (): boolean => connection.client() !== null;
  const [session, setSession] = createSignal<string | null>(null);
  const [opening, setOpening] = createSignal(false);
  const [executing, setExecuting] = createSignal(false);
  const [input, setInput] = createSignal("");
  const [lines, setLines] = createSignal<LogLine[]>([]);
  const [dropped, setDropped] = createSignal(0n);
  let lastActivity = 0;
  // Raised by every start and close: a reply for an earlier run is dropped.
  let run = 0;
  let disposed = false;

  const add = (incoming: LogLine[]): void => void setLines((current) => pruneHistory(current, incoming));
  const local = (text: string, severity = 1, source = "console"): void =>
    add([line(text, severity, source, Date.now())]);
  const apply = (reply: ReplyView): void => {
    const now = Date.now();
    add(replyLines(reply, now));
    setDropped((d) => d + reply.output.dropped);
    lastActivity = now;
  };
  const current = (id: string, at: number): boolean => !disposed && at === run && session() === id;

  const close = (): void => {
    run += 1;
    const id = session();
    setSession(null);
    setOpening(false);
    setExecuting(false);
    if (id !== null && connected()) api.runtime_agents.debug_request(id, CLOSE, "").catch(() => undefined);
  };

  const start = async (): Promise<void> => {
    if (opening() || session() !== null || !connected()) return;
    run += 1;
    const at = run;
    const generation = connection.generation();
    setLines([]);
    setDropped(0n);
    setOpening(true);
    try {
      const id = wireText(await api.runtime_agents.debug_open(props.plantId));
      if (disposed || at !== run || !shown()) {
        if (connected() && connection.generation() === generation)
          api.runtime_agents.debug_request(id, CLOSE, "").catch(() => undefined);
        return;
      }
      lastActivity = Date.now();
      setSession(id);
    } catch (error) {
      if (!disposed && at === run) presentRpcError(error);
    } finally {
      if (at === run) setOpening(false);
    }
  };

  const execute = async (): Promise<void> => {
    const id = session();
    const text = input();
    if (id === null || !connected() || text.trim() === "" || executing()) return;
    if (!commandFits(text)) return local(COMMAND_TOO_LONG_TEXT, 3);
    add([line(text, 0, ">", Date.now())]);
    setInput("");
    setExecuting(true);
    const at = run;
    try {
      const reply = await api.runtime_agents.debug_request(id, RUN, text);
      if (current(id, at)) apply(reply);
    } catch (error) {
      if (!current(id, at)) return;
      local(errorText(error), 3);
      close();
    } finally {
      if (at === run) setExecuting(false);
    }
  };

  // While a session is open, connected and shown: a poll a second after it starts, then 8 s after each.
  createEffect(() => {
    const id = session();
    void connection.generation();
    if (id === null || !connected() || !shown()) return;
    const at = run;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stopped = false;
    const poll = async (): Promise<void> => {
      try {
        const reply = await api.runtime_agents.debug_request(id, POLL, "");
        if (stopped || !current(id, at)) return;
        apply(reply);
        timer = setTimeout(() => void poll(), POLL_MS);
      } catch (error) {
        if (stopped || !current(id, at)) return;
        local(errorText(error), 3);
        close();
      }
    };
    timer = setTimeout(() => void poll(), FIRST_POLL_MS);
    onCleanup(() => {
      stopped = true;
      clearTimeout(timer);
    });
  });

  const tick = setInterval(() => {
    setLines((current) => pruneHistory(current, []));
    if (session() !== null && Date.now() - lastActivity > CONSOLE_IDLE_MS) close();
  }, CONSOLE_TICK_MS);
  createEffect(
    on(shown, (isShown) => {
      if (!isShown && (session() !== null || opening())) close();
    }),
  );
  onCleanup(() => {
    clearInterval(tick);
    disposed = true;
    if (session() !== null || opening()) close();
  });

  const [list, setList] = createSignal<HTMLDivElement>();
  followEnd(list, lines, () => true);

  return (
    <div class={styles.console} data-testid="script-console">
      <div class={styles.toolbar}>
        <Button
          icon="play_arrow"
          loading={opening()}
          disabled={session() !== null || !connected()}
          onClick={() => void start()}
        >
          Avvia console
        </Button>
        <Button icon="stop" variant="outlined" disabled={session() === null && !opening()} onClick={close}>
          Termina
        </Button>
        <Button
          icon="clear_all"
          variant="outlined"
          onClick={() => {
            setLines([]);
            setDropped(0n);
          }}
        >
          Pulisci vista
        </Button>
        <Show when={session() !== null}>
          <span
            class={`${styles.badge} ${connected() ? styles.online : styles.pending}`}
            data-testid="console-state"
          >
            {connected() ? "Attiva" : "Connessione sospesa"}
          </span>
        </Show>
      </div>
      <div
        ref={setList}
        class={styles.consoleList}
        role="log"
        aria-label="Console JavaScript"
        aria-live="off"
      >
        <For each={lines()}>
          {(entry) => (
            <LogRow
              line={entry}
              class={`${styles.consoleLine} ${entry.severity === 3 ? styles.error : ""}`}
            />
          )}
        </For>
      </div>
      <Show when={dropped() > 0n}>
        <p class={styles.limited}>{limitedText(dropped())}</p>
      </Show>
      <div class={styles.consoleInput}>
        <InputTextArea
          label="JavaScript"
          rows={3}
          spellcheck={false}
          value={input()}
          disabled={session() === null || !connected() || executing()}
          onInput={(event) => setInput((event.currentTarget as HTMLTextAreaElement).value)}
          onValueChange={(value) => setInput(value ?? "")}
          onKeyDown={(event) => {
            if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
              event.preventDefault();
              void execute();
            }
          }}
        />
        <Button
          icon="keyboard_return"
          disabled={session() === null || !connected() || executing() || input().trim() === ""}
          loading={executing()}
          onClick={() => void execute()}
        >
          Esegui
        </Button>
      </div>
    </div>
  );
}
