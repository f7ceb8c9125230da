// The output and console history: 10,000 incoming lines pruned into a history already full (256
// lines), as a busy agent's snapshot arrives. The goal is 2,000,000 lines a second or more, that is
// 200 operations a second of 10,000 lines (vitest prints hz). A second case ends the walk on the byte
// budget instead of the line count, and a third skips expired lines first.
// Run with: npx vitest bench --run bench/console-history.bench.ts
import { bench, describe } from "vitest";
import { HISTORY_MAX_LINES, pruneHistory, type LogLine } from "../src/modules/runtime-agents/console-history";

const NOW = 1_800_000_000_000;
const INCOMING = 10_000;

const lines = (count: number, text: (i: number) => string, expiresAt = NOW + 3_600_000): LogLine[] =>
  Array.from({ length: count }, (_, i) => ({
    timestamp: NOW - count + i,
    severity: i % 4,
    source: i % 3 === 0 ? "opcua" : "script",
    text: text(i),
    expiresAt,
  }));

const full = lines(HISTORY_MAX_LINES, (i) => `Riempitrice R1: ${12_840 + i} pezzi`);
const short = lines(INCOMING, (i) => `Pressione aria ${(5 + (i % 10) / 10).toFixed(1)} bar sotto soglia`);
const long = lines(INCOMING, (i) => `${"x".repeat(2_000)} ${i}`);
// The newest half expired already: the walk passes over them before it keeps anything.
const expiring = [...short.slice(0, INCOMING / 2), ...lines(INCOMING / 2, String, NOW)];
let sink: LogLine[] = [];

describe("pruneHistory, 10,000 incoming lines into a full history", () => {
  bench("short lines (line limit)", () => void (sink = pruneHistory(full, short, NOW)));
  bench("2,000-character lines (byte budget)", () => void (sink = pruneHistory(full, long, NOW)));
  bench("newest half expired", () => void (sink = pruneHistory(full, expiring, NOW)));
});

export { sink };
