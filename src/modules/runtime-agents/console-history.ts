/** One line an agent printed, or the console's own. */
export interface LogLine {
  /** Milliseconds since 1970. */
  readonly timestamp: number;
  /** 0 debug, 1 information, 2 warning, 3 error. */
  readonly severity: number;
  readonly source: string;
  readonly text: string;
  /** Milliseconds since 1970 after which the line is gone. */
  readonly expiresAt: number;
}

export const HISTORY_MAX_LINES = 256;
export const HISTORY_MAX_COST = 262_144;
export const LINE_LIFETIME_MS = 3_600_000;

export const LEVEL_NAMES: readonly string[] = ["Debug", "Info", "Avviso", "Errore"];
export const levelName = (severity: number): string => LEVEL_NAMES[severity] ?? String(severity);

/** What a line weighs against the history's budget: two bytes a character. */
export const lineCost = (line: LogLine): number => 2 * (line.text.length + line.source.length);

/**
 * The history after `incoming` arrived: one pass from the newest line (incoming ones are newer),
 * skipping expired lines and single lines over the budget, stopping at the line or byte limit.
 */
export function pruneHistory(
  existing: readonly LogLine[],
  incoming: readonly LogLine[],
  now: number = Date.now(),
): LogLine[] {
  const kept: LogLine[] = [];
  let cost = 0;
  const walk = (lines: readonly LogLine[]): boolean => {
    for (let i = lines.length - 1; i >= 0; i--) {
      const line = lines[i] as LogLine;
      if (line.expiresAt <= now) continue;
      const weight = lineCost(line);
      if (weight > HISTORY_MAX_COST) continue;
      if (kept.length >= HISTORY_MAX_LINES || cost + weight > HISTORY_MAX_COST) return false;
      kept.push(line);
      cost += weight;
    }
    return true;
  };
  if (walk(incoming)) walk(existing);
  return kept.reverse();
}

const timeFormat = new Intl.DateTimeFormat("it-IT", {
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
});

// A time an agent's clock puts beyond the dates a Date holds (or not a number) has no text of its own.
const validTime = (timestamp: number): Date | null => {
  const time = new Date(timestamp);
  return Number.isNaN(time.getTime()) ? null : time;
};

/** A time (milliseconds since 1970) in a format; empty for a time no date can hold. */
export function timeText(format: Intl.DateTimeFormat, timestamp: number): string {
  const time = validTime(timestamp);
  return time ? format.format(time) : "";
}

/** A line's time in Italian 24-hour format; empty for a time no date can hold. */
export const lineTime = (timestamp: number): string => timeText(timeFormat, timestamp);

/** A time as machine-readable ISO text, or undefined for a time no date can hold. */
export const lineIsoTime = (timestamp: number): string | undefined => validTime(timestamp)?.toISOString();
