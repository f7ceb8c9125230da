import { createEffect, createMemo, onCleanup, untrack, type Accessor } from "solid-js";
import { useIsMounted } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type { DateTime, MachineCatalogView, RealtimeStatusView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useServerQuery } from "../../tavix/serverQuery";
import { formatDateTime } from "../../tavix/temporal";
import { mapSeq, wireText } from "../../tavix/wire";

/** How often a shown machine screen reads its live data again. */
export const POLL_INTERVAL_MS = 5_000;

export interface CatalogPlant {
  readonly id: number;
  readonly locationId: number;
  readonly name: string;
}

export interface CatalogMachine {
  readonly id: number;
  readonly plantId: number;
  readonly name: string;
  readonly variableNames: readonly string[];
}

export interface CatalogPreset {
  readonly id: number;
  readonly machineId: number;
  readonly name: string;
}

/** The plants, machines, presets and locations of the server, in its order; empty while nothing is loaded. */
export interface MachineCatalog {
  readonly raw: Accessor<MachineCatalogView | null>;
  /** Reads the catalog again (forced unless told otherwise). */
  readonly refresh: (force?: boolean) => Promise<unknown>;
  readonly plants: Accessor<readonly CatalogPlant[]>;
  readonly machines: Accessor<readonly CatalogMachine[]>;
  readonly presets: Accessor<readonly CatalogPreset[]>;
  /** [id, label] pairs, ready for a select. */
  readonly locations: Accessor<readonly (readonly [number, string])[]>;
}

/** The one cached catalog of every machine screen, refreshed when a screen using it is shown. */
export function useMachineCatalog(): MachineCatalog {
  const [raw, refetch] = useServerQuery(() => callDescriptor(api.machine_configuration.get_catalog));
  const plants = createMemo((): readonly CatalogPlant[] =>
    mapSeq(raw()?.plants ?? [], (p) => ({ id: p.id, locationId: p.location_id, name: wireText(p.name) })),
  );
  const machines = createMemo((): readonly CatalogMachine[] =>
    mapSeq(raw()?.machines ?? [], (m) => ({
      id: m.id,
      plantId: m.plant_id,
      name: wireText(m.name),
      variableNames: mapSeq(m.variable_names, wireText),
    })),
  );
  const presets = createMemo((): readonly CatalogPreset[] =>
    mapSeq(raw()?.presets ?? [], (p) => ({ id: p.id, machineId: p.machine_id, name: wireText(p.name) })),
  );
  const locations = createMemo(() =>
    mapSeq(raw()?.locations ?? [], (row) => [row[0], wireText(row[1])] as const),
  );
  return { raw, refresh: (force = true) => refetch(force), plants, machines, presets, locations };
}

const ignore = (): void => undefined;

/**
 * Runs `refetch` every 5 s while the calling screen is shown and `enabled()` holds; a tick is skipped
 * while the document is hidden or the previous call is pending, and failures are left to the query.
 * Hiding the screen or disabling stops the interval; it starts a full interval later once both hold again.
 */
export function usePolling(refetch: () => Promise<unknown>, enabled: Accessor<boolean> = () => true): void {
  const mounted = useIsMounted();
  let pending = false;
  const tick = (): void => {
    if (pending || document.visibilityState === "hidden") return;
    pending = true;
    let call: Promise<unknown>;
    try {
      call = untrack(refetch);
    } catch {
      pending = false;
      return;
    }
    void Promise.resolve(call)
      .catch(ignore)
      .finally(() => {
        pending = false;
      });
  };
  createEffect(() => {
    if (!mounted() || !enabled()) return;
    const timer = setInterval(tick, POLL_INTERVAL_MS);
    onCleanup(() => clearInterval(timer));
  });
}

/**
 * The live state of every machine for a machine screen, polled while the screen is shown. A hidden
 * screen leaves the shared read alone, so a failing read is reported once, by the screen in front.
 */
export function useLiveStatus(): Accessor<RealtimeStatusView | null> {
  const mounted = useIsMounted();
  const [status, refetch] = useServerQuery(() =>
    mounted() ? callDescriptor(api.connessione_macchinari.get_real_time_status) : null,
  );
  usePolling(() => refetch());
  return status;
}

/** Whether one of the texts holds the trimmed filter, both lowered with the locale's rules; "" matches all. */
export function matchesFilter(filter: string, ...texts: readonly string[]): boolean {
  const wanted = filter.trim().toLocaleLowerCase("it-IT");
  if (wanted === "") return true;
  return texts.some((text) => text.toLocaleLowerCase("it-IT").includes(wanted));
}

/** True when every trimmed name is filled and no two are the same (case counts). */
export function areVariableNamesValid(names: readonly string[]): boolean {
  const seen = new Set<string>();
  for (const name of names) {
    const trimmed = name.trim();
    if (trimmed === "" || seen.has(trimmed)) return false;
    seen.add(trimmed);
  }
  return true;
}

export type LoggingMode = 0 | 1 | 2;

export interface LoggingEntry {
  readonly variable: string;
  readonly mode: number;
  readonly intervalSeconds: number;
}

export const LOGGING_MODE_LABELS: Readonly<Record<LoggingMode, string>> = {
  0: "Disabilitata",
  1: "A ogni variazione",
  2: "Variazioni con intervallo minimo",
};

/** The label of an entry's mode ("Disabilitata" without one); mode 2 adds its interval. */
export function loggingModeLabel(entry: LoggingEntry | null | undefined): string {
  const mode = entry?.mode ?? 0;
  const label = LOGGING_MODE_LABELS[mode as LoggingMode] ?? LOGGING_MODE_LABELS[0];
  return mode === 2 && entry ? `${label} (${entry.intervalSeconds} s)` : label;
}

const isEntry = (value: unknown): value is LoggingEntry => {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v["variable"] === "string" && typeof v["mode"] === "number";
};

/**
 * The logging settings of a machine by variable. Text that is not a JSON list counts as no entries, and
 * so does a list member that is not an entry: a damaged setting must not take the screen down.
 */
export function parseLogging(text: string | null | undefined): ReadonlyMap<string, LoggingEntry> {
  const entries = new Map<string, LoggingEntry>();
  if (!text) return entries;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return entries;
  }
  if (!Array.isArray(parsed)) return entries;
  for (const value of parsed) {
    if (!isEntry(value)) continue;
    const interval = (value as { intervalSeconds?: unknown }).intervalSeconds;
    entries.set(value.variable, {
      variable: value.variable,
      mode: value.mode,
      intervalSeconds: typeof interval === "number" ? interval : 0,
    });
  }
  return entries;
}

/** A machine's connection state: true online, false offline, null when the server has no row for it. */
export function onlineState(
  status: RealtimeStatusView | null | undefined,
  machineId: number,
): boolean | null {
  if (!status) return null;
  const rows = status.machines;
  for (let i = 0; i < rows.length; i++) {
    const row = rows.get(i);
    if (row[0] === machineId) return row[2] === 1n;
  }
  return null;
}

export interface LiveValue {
  readonly value: string;
  readonly readAt: DateTime;
}

/** A machine's live values by variable name; a later row of the same name replaces an earlier one. */
export function liveValues(
  status: RealtimeStatusView | null | undefined,
  machineId: number,
): ReadonlyMap<string, LiveValue> {
  const values = new Map<string, LiveValue>();
  if (!status) return values;
  const rows = status.variables;
  for (let i = 0; i < rows.length; i++) {
    const row = rows.get(i);
    if (row[0] !== machineId) continue;
    values.set(wireText(row[1]), { value: wireText(row[2]), readAt: { low: row[3].low, high: row[3].high } });
  }
  return values;
}

export interface VariableRow {
  readonly name: string;
  readonly logging: string;
  readonly value: string;
  readonly updatedAt: string;
}

const collator = new Intl.Collator("it-IT");

/**
 * The "Variabili" rows of a machine: every name it defines, reports or logs, in the locale's order, with
 * its logging label, last value and time; the rows whose name or value match the filter.
 */
export function variableRows(
  variableNames: readonly string[],
  live: ReadonlyMap<string, LiveValue>,
  logging: ReadonlyMap<string, LoggingEntry>,
  filter: string,
): VariableRow[] {
  const names = [...new Set([...variableNames, ...live.keys(), ...logging.keys()])].sort(collator.compare);
  const rows: VariableRow[] = [];
  for (const name of names) {
    const value = live.get(name);
    const row = {
      name,
      logging: loggingModeLabel(logging.get(name)),
      value: value?.value ?? "",
      updatedAt: value ? formatDateTime(value.readAt) : "",
    };
    if (matchesFilter(filter, row.name, row.value)) rows.push(row);
  }
  return rows;
}
