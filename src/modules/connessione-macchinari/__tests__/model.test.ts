// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { KeepAlive } from "@vantrel/plinthkit";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RealtimeStatusView } from "../../../tavix-api/types";
import {
  areVariableNamesValid,
  liveValues,
  loggingModeLabel,
  matchesFilter,
  onlineState,
  parseLogging,
  POLL_INTERVAL_MS,
  usePolling,
  variableRows,
  type LiveValue,
} from "../model";

// A live-state view as the decoder hands it out: sequences with `length` and `get`.
const seq = <T>(items: T[]) => ({ length: items.length, get: (i: number) => items[i] as T });
const text = (value: string) => value as unknown as never;
function status(
  machines: [number, bigint][],
  variables: [number, string, string][] = [],
): RealtimeStatusView {
  return {
    plants: seq([]),
    machines: seq(machines.map(([id, state]) => ({ 0: id, 1: 0, 2: state, 3: text("") }))),
    variables: seq(
      variables.map(([id, name, value]) => ({
        0: id,
        1: text(name),
        2: text(value),
        3: { low: 0, high: 0 },
      })),
    ),
  } as unknown as RealtimeStatusView;
}

describe("the online rule", () => {
  it.each([
    ["status 1", [[7, 1n]], true],
    ["status 0", [[7, 0n]], false],
    ["status 2", [[7, 2n]], false],
    ["no row", [[8, 1n]], null],
  ] as const)("%s", (_, rows, expected) => {
    expect(onlineState(status(rows.map(([id, s]) => [id, s])), 7)).toBe(expected);
  });

  it("knows nothing before the status is read", () => {
    expect(onlineState(null, 7)).toBeNull();
  });

  it("keeps the later of two values of one name", () => {
    const live = liveValues(
      status(
        [],
        [
          [7, "Temperatura forno", "180"],
          [8, "Temperatura forno", "99"],
          [7, "Temperatura forno", "181"],
        ],
      ),
      7,
    );
    expect([...live.entries()].map(([name, v]) => [name, v.value])).toEqual([["Temperatura forno", "181"]]);
  });
});

describe("matchesFilter", () => {
  it.each([
    ["", ["x"], true],
    ["  TEMP ", ["Temperatura forno"], true],
    ["forno", ["Velocità nastro", "Temperatura forno"], true],
    ["VELOCITÀ", ["Velocità nastro"], true],
    ["pressione", ["Temperatura forno"], false],
    ["x", [], false],
  ] as const)("%j in %j is %s", (filter, texts, expected) => {
    expect(matchesFilter(filter, ...texts)).toBe(expected);
  });
});

describe("areVariableNamesValid", () => {
  it.each([
    [[], true],
    [["a", "A"], true],
    [["a", " a"], false],
    [["a", ""], false],
    [["a", "a "], false],
    [["  "], false],
  ] as const)("%j is %s", (names, expected) => {
    expect(areVariableNamesValid(names)).toBe(expected);
  });
});

describe("logging settings", () => {
  it.each([
    [null, "Disabilitata"],
    [{ variable: "v", mode: 0, intervalSeconds: 0 }, "Disabilitata"],
    [{ variable: "v", mode: 1, intervalSeconds: 0 }, "A ogni variazione"],
    [{ variable: "v", mode: 2, intervalSeconds: 30 }, "Variazioni con intervallo minimo (30 s)"],
    [{ variable: "v", mode: 7, intervalSeconds: 3 }, "Disabilitata"],
  ])("%j reads %s", (entry, label) => {
    expect(loggingModeLabel(entry)).toBe(label);
  });

  it.each([
    ["", 0],
    ["not json", 0],
    ['{"variable":"a"}', 0],
    ['[{"variable":"a","mode":1,"intervalSeconds":0}, 3, {"mode":2}]', 1],
  ])("%j gives %i entries", (logging, count) => {
    expect(parseLogging(logging).size).toBe(count);
  });
});

describe("the variable rows", () => {
  const at = { low: (1 << 17) | (1 << 22) | (6 << 26), high: 31 } as LiveValue["readAt"];
  const live = new Map<string, LiveValue>([
    ["Temperatura forno", { value: "180", readAt: at }],
    ["Livello serbatoio", { value: "40", readAt: at }],
  ]);
  const logging = parseLogging(
    '[{"variable":"Umidità ambiente","mode":1,"intervalSeconds":0},{"variable":"Temperatura forno","mode":2,"intervalSeconds":30}]',
  );

  it("join defined, live and logged names in the locale's order", () => {
    const rows = variableRows(["Velocità nastro", "Temperatura forno"], live, logging, "");
    expect(rows.map((row) => row.name)).toEqual([
      "Livello serbatoio",
      "Temperatura forno",
      "Umidità ambiente",
      "Velocità nastro",
    ]);
    expect(rows[1]).toMatchObject({ value: "180", logging: "Variazioni con intervallo minimo (30 s)" });
    expect(rows[1]?.updatedAt).toMatch(/^\d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d$/);
    expect(rows[3]).toEqual({ name: "Velocità nastro", logging: "Disabilitata", value: "", updatedAt: "" });
  });

  it.each([
    ["TEMP", ["Temperatura forno"]],
    ["40", ["Livello serbatoio"]],
    ["nessuna", []],
  ])("filtered by %j", (filter, names) => {
    expect(variableRows(["Temperatura forno"], live, logging, filter).map((row) => row.name)).toEqual(names);
  });
});

describe("usePolling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    Object.defineProperty(document, "visibilityState", { configurable: true, value: "visible" });
  });

  const setHidden = (hidden: boolean): void =>
    void Object.defineProperty(document, "visibilityState", {
      configurable: true,
      value: hidden ? "hidden" : "visible",
    });

  /** A poller in a keep-alive screen; its refetch resolves only when told. */
  function poller() {
    const [shown, setShown] = createSignal(true);
    const [enabled, setEnabled] = createSignal(true);
    const pending: (() => void)[] = [];
    const refetch = vi.fn(() => new Promise<void>((resolve) => pending.push(resolve)));
    const dispose = createRoot((end) => {
      const [get] = KeepAlive(() => usePolling(refetch, enabled), shown);
      get();
      return end;
    });
    const settle = async (): Promise<void> => {
      pending.splice(0).forEach((resolve) => resolve());
      await vi.advanceTimersByTimeAsync(0);
    };
    return { refetch, setShown, setEnabled, settle, dispose };
  }

  it("calls every 5 s and never while the last call pends", async () => {
    const p = poller();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(p.refetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(p.refetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
    expect(p.refetch).toHaveBeenCalledTimes(1);
    await p.settle();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(p.refetch).toHaveBeenCalledTimes(2);
    p.dispose();
  });

  it("skips ticks while the document is hidden and calls at the next tick once it shows", async () => {
    const p = poller();
    setHidden(true);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(p.refetch).not.toHaveBeenCalled();
    setHidden(false);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(p.refetch).toHaveBeenCalledTimes(1);
    p.dispose();
  });

  it.each([
    ["the screen is hidden", "shown"],
    ["enabled turns false", "enabled"],
  ] as const)("stops while %s and waits a full interval after it holds again", async (_, which) => {
    const p = poller();
    const set = which === "shown" ? p.setShown : p.setEnabled;
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1000);
    set(false);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(p.refetch).not.toHaveBeenCalled();
    set(true);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(p.refetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(p.refetch).toHaveBeenCalledTimes(1);
    p.dispose();
  });

  it("ignores a failed call and stops when disposed", async () => {
    const refetch = vi.fn(() => Promise.reject(new Error("down")));
    const dispose = createRoot((end) => {
      usePolling(refetch);
      return end;
    });
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
    expect(refetch).toHaveBeenCalledTimes(2);
    dispose();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
    expect(refetch).toHaveBeenCalledTimes(2);
  });
});
