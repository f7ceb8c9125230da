// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { JSX } from "solid-js";
import { cleanup } from "@solidjs/testing-library";
import { TavixRemoteError } from "@vantrel/tavix";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { FakeAnswer, FakeServer } from "../../../test-kit/fakeServer";
import { renderWindow } from "../../../test-kit/renderWindow";
import { RPC_ERROR_EVENT } from "../../../tavix/rpcErrors";
import { defineAppWindow } from "../../../windows/defineAppWindow";
import { noArguments } from "../../../windows/windowArguments";
import { lineTime } from "../console-history";
import { RuntimeOutput } from "../RuntimeOutput";
import { COMMAND_TOO_LONG_TEXT, replyLines, ScriptConsole } from "../ScriptConsole";

/** A stream the test feeds item by item, then ends or fails. */
function controlledStream<T>() {
  const queue: T[] = [];
  let wake: (() => void) | undefined;
  let closing: { error?: unknown } | undefined;
  const cancelled = vi.fn(() => Promise.resolve());
  const iterator = {
    async next(): Promise<IteratorResult<T>> {
      for (;;) {
        if (queue.length > 0) return { done: false, value: queue.shift() as T };
        if (closing) {
          if (closing.error) throw closing.error;
          return { done: true, value: undefined };
        }
        await new Promise<void>((resolve) => (wake = resolve));
      }
    },
  };
  const stream = { [Symbol.asyncIterator]: () => iterator, cancel: cancelled };
  return {
    opened: { initial: undefined, stream },
    cancelled,
    push(item: T) {
      queue.push(item);
      wake?.();
    },
    end(error?: unknown) {
      closing = { error };
      wake?.();
    },
  };
}

const NOW = Date.UTC(2026, 11, 16, 10, 0, 0);
const entry = (sequence: number, message: string, severity = 1, received = NOW) => ({
  sequence: BigInt(sequence),
  received_ms: BigInt(received),
  revision: 1n,
  agent_id: 1,
  project_id: 1,
  record: { timestamp_ms: BigInt(received), severity, reserved: 0, source: "script", message },
});
const snapshot = (cursor: number, entries: ReturnType<typeof entry>[], dropped = 0) => ({
  cursor: BigInt(cursor),
  retain_since_ms: BigInt(NOW - 3_600_000),
  dropped: BigInt(dropped),
  entries,
});

let server: FakeServer;
const host = document.body;
let presented: string[];
const onPresented = (event: Event): void => void presented.push((event as CustomEvent<string>).detail);

/** Mounts a view in a window of its own over a fake server answering `answers`. */
async function mount(view: () => JSX.Element, answers: Record<string, FakeAnswer>): Promise<void> {
  const window = defineAppWindow({ title: "Prova", guard: () => true, args: noArguments, page: view });
  const rendered = renderWindow(window, undefined, { answers });
  await vi.advanceTimersByTimeAsync(0);
  server = (await rendered).server;
}
const flush = async (ms = 0): Promise<void> => void (await vi.advanceTimersByTimeAsync(ms));
const logLines = (label: string): string[] =>
  Array.from(host.querySelectorAll(`[aria-label="${label}"] pre`), (el) => el.textContent ?? "");

beforeAll(stubLayoutApis);
beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  presented = [];
  window.addEventListener(RPC_ERROR_EVENT, onPresented);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  window.removeEventListener(RPC_ERROR_EVENT, onPresented);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the runtime output", () => {
  it("reopens 2,000 ms after an end or a failure from the last cursor, presenting one failure per outage", async () => {
    const streams: ReturnType<typeof controlledStream>[] = [];
    const opened: unknown[][] = [];
    await mount(() => <RuntimeOutput plantId={1} />, {
      "runtime_agents::logs": (...args: unknown[]) => {
        opened.push(args);
        const s = controlledStream();
        streams.push(s);
        return s.opened;
      },
    });
    await flush();
    expect(opened).toEqual([[1, 0, 0n]]);
    streams[0]?.push(snapshot(41, [entry(40, "Riempitrice R1: 12.840 pezzi"), entry(41, "Pressione", 2)], 7));
    await flush();
    expect(logLines("Output runtime")).toEqual(["Riempitrice R1: 12.840 pezzi", "Pressione"]);
    expect(host.textContent).toContain("7 messaggi limitati");
    expect(host.querySelector('[role="log"]')?.getAttribute("aria-live")).toBe("off");

    const timeline: { after: number; event: () => void; opened: number; presented: number }[] = [
      { after: 0, event: () => streams[0]?.end(), opened: 1, presented: 0 },
      { after: 1_999, event: () => undefined, opened: 1, presented: 0 },
      { after: 1, event: () => undefined, opened: 2, presented: 0 },
      {
        after: 0,
        event: () => streams[1]?.end(new TavixRemoteError(15, "Handler")),
        opened: 2,
        presented: 1,
      },
      { after: 2_000, event: () => undefined, opened: 3, presented: 1 },
      // The outage goes on: the second failure stays silent.
      {
        after: 0,
        event: () => streams[2]?.end(new TavixRemoteError(15, "Handler")),
        opened: 3,
        presented: 1,
      },
      { after: 2_000, event: () => undefined, opened: 4, presented: 1 },
    ];
    for (const step of timeline) {
      step.event();
      await flush(step.after);
      expect([opened.length, presented.length]).toEqual([step.opened, step.presented]);
    }
    // Every reopen starts from the last cursor; a snapshot ends the outage.
    expect(opened.slice(1).map((args) => args[2])).toEqual([41n, 41n, 41n]);
    streams[3]?.push(snapshot(42, [entry(42, "dopo")]));
    await flush();
    streams[3]?.end(new TavixRemoteError(15, "Handler"));
    await flush();
    expect(presented).toHaveLength(2);
    expect(logLines("Output runtime")).toEqual(["Riempitrice R1: 12.840 pezzi", "Pressione", "dopo"]);
  });

  it("filters by level and search, and prunes what the server no longer keeps after 30,000 ms", async () => {
    const s = controlledStream();
    await mount(() => <RuntimeOutput agentId={3} />, { "runtime_agents::logs": () => s.opened });
    await flush();
    s.push(
      snapshot(3, [
        entry(1, "vecchia", 1, NOW - 3_600_000 + 10_000),
        entry(2, "Pressione aria", 2),
        entry(3, "Timeout", 3),
      ]),
    );
    await flush();
    expect(logLines("Output runtime")).toEqual(["vecchia", "Pressione aria", "Timeout"]);
    await flush(30_000);
    expect(logLines("Output runtime")).toEqual(["Pressione aria", "Timeout"]);
    expect(server.calls.find((c) => c.path === "runtime_agents::logs")?.args).toEqual([0, 3, 0n]);
  });
  it("shows a line whose time lies beyond any date without its time, and keeps the others", async () => {
    const s = controlledStream();
    await mount(() => <RuntimeOutput plantId={1} />, { "runtime_agents::logs": () => s.opened });
    await flush();
    const wild = entry(2, "orologio guasto");
    s.push(
      snapshot(3, [entry(1, "prima"), { ...wild, record: { ...wild.record, timestamp_ms: 2n ** 62n } }]),
    );
    await flush();
    expect(logLines("Output runtime")).toEqual(["prima", "orologio guasto"]);
    const times = Array.from(host.querySelectorAll('[aria-label="Output runtime"] time'));
    expect(times.map((time) => time.textContent)).toEqual([lineTime(NOW), ""]);
    expect(times.map((time) => time.hasAttribute("datetime"))).toEqual([true, false]);
  });
});

describe("the script console", () => {
  const reply = (
    text = "",
    records: { source: string; severity: number; message: string }[] = [],
    failed = 0,
  ) => ({
    failed,
    reserved: 0,
    text,
    output: {
      dropped: 0n,
      records: records.map((r) => ({ timestamp_ms: BigInt(NOW), reserved: 0, ...r })),
    },
  });
  const button = (name: string): HTMLButtonElement =>
    Array.from(host.querySelectorAll("button")).find((b) =>
      b.textContent?.includes(name),
    ) as HTMLButtonElement;
  const requests = (): number =>
    server.calls.filter((c) => c.path === "runtime_agents::debug_request").length;

  async function started(answer: () => unknown = () => reply()): Promise<void> {
    await mount(() => <ScriptConsole plantId={1} />, {
      "runtime_agents::debug_open": "sessione-1",
      "runtime_agents::debug_request": answer,
    });
    await flush();
    button("Avvia console").click();
    await flush();
  }

  it.each([
    {
      case: "polls 1,000 ms after the start, then 8,000 ms after each poll",
      at: [999, 1, 7_999, 1, 8_000],
      calls: [0, 1, 1, 2, 3],
    },
  ])("$case", async ({ at, calls }) => {
    await started(() => reply("", [{ source: "script", severity: 1, message: "battito" }]));
    const seen: number[] = [];
    for (const ms of at) {
      await flush(ms);
      seen.push(requests());
    }
    expect(seen).toEqual(calls);
    expect(host.querySelector('[data-testid="console-state"]')?.textContent).toBe("Attiva");
  });

  it("closes a session that heard nothing for 30 s, and a failed poll becomes an error line", async () => {
    let failing = false;
    await started(() => {
      if (failing) throw new TavixRemoteError(15, "Sessione console scaduta");
      return new Promise(() => undefined);
    });
    // The first poll never answers: after 30 s of silence the session closes (and says so).
    await flush(31_000);
    expect(button("Avvia console").disabled).toBe(false);
    expect(server.calls.at(-1)?.path).toBe("runtime_agents::debug_request");

    failing = true;
    button("Avvia console").click();
    await flush(1_000);
    expect(logLines("Console JavaScript")).toEqual(["Sessione console scaduta"]);
    expect(button("Avvia console").disabled).toBe(false);
  });

  it.each([
    { case: "65,536 bytes are sent", text: "é".repeat(32_768), sent: true },
    { case: "65,537 bytes are refused locally", text: `${"é".repeat(32_768)}a`, sent: false },
  ])("$case", async ({ text, sent }) => {
    await started();
    const before = requests();
    const area = host.querySelector("textarea") as HTMLTextAreaElement;
    area.value = text;
    area.dispatchEvent(new InputEvent("input", { bubbles: true }));
    area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true }));
    await flush();
    expect(requests() - before).toBe(sent ? 1 : 0);
    expect(logLines("Console JavaScript").includes(COMMAND_TOO_LONG_TEXT)).toBe(!sent);
    expect(area.value === "").toBe(sent);
  });

  it("shows the echo and the result, not the agent's own echo of the command", () => {
    const lines = replyLines(
      reply("12840", [
        { source: "console", severity: 0, message: 'contatore("R1")' },
        { source: "console", severity: 1, message: "log" },
      ]) as never,
      NOW,
    );
    expect(lines.map((l) => [l.source, l.severity, l.text])).toEqual([
      ["console", 1, "log"],
      ["risultato", 1, "12840"],
    ]);
    expect(replyLines(reply("ReferenceError: x is not defined", [], 1) as never, NOW)[0]?.severity).toBe(3);
  });
});
