import { describe, expect, it } from "vitest";
import { pruneHistory, type LogLine } from "../console-history";
import { retainedFor } from "../RuntimeOutput";

const NOW = 1_800_000_000_000;
const line = (text: string, more: Partial<LogLine> = {}): LogLine => ({
  timestamp: NOW,
  severity: 1,
  source: "script",
  text,
  expiresAt: NOW + 60_000,
  ...more,
});
const numbered = (count: number, prefix: string): LogLine[] =>
  Array.from({ length: count }, (_, i) => line(`${prefix}${i}`));
const texts = (lines: readonly LogLine[]): string[] => lines.map((l) => l.text);

describe("pruning a history", () => {
  it.each([
    {
      case: "300 incoming lines keep the newest 256, oldest first",
      existing: [],
      incoming: numbered(300, "n"),
      kept: texts(numbered(300, "n").slice(44)),
    },
    {
      case: "incoming lines are newer than the existing ones",
      existing: numbered(250, "e"),
      incoming: numbered(10, "n"),
      kept: [...texts(numbered(250, "e").slice(4)), ...texts(numbered(10, "n"))],
    },
    {
      case: "a line of 140,000 characters goes on its own, the smaller ones around it stay",
      existing: [line("before")],
      incoming: [line("x".repeat(140_000)), line("after")],
      kept: ["before", "after"],
    },
    {
      case: "an expired line is skipped, the older live ones stay",
      existing: [line("old")],
      incoming: [line("gone", { expiresAt: NOW }), line("new")],
      kept: ["old", "new"],
    },
    {
      case: "the byte budget stops the walk at the first line that would pass it",
      // Each costs 2 × (65,530 + 6) = 131,072: two fill the budget exactly; nothing older is kept.
      existing: [line("small"), line("a".repeat(65_530)), line("b".repeat(65_530))],
      incoming: [line("c".repeat(65_530))],
      kept: ["b".repeat(65_530), "c".repeat(65_530)],
    },
  ])("$case", ({ existing, incoming, kept }) => {
    expect(texts(pruneHistory(existing, incoming, NOW))).toEqual(kept);
  });
});

describe("how long a line lives", () => {
  it.each([
    { received: NOW - 10_000, since: NOW - 3_600_000, lives: 3_590_000 },
    { received: NOW - 3_600_000, since: NOW - 3_600_000, lives: 0 },
    { received: NOW - 3_700_000, since: NOW - 3_600_000, lives: 0 },
    { received: NOW, since: 0, lives: 3_600_000 },
    // Past 2^53 the difference is still exact.
    { received: 2n ** 60n + 5n, since: 2n ** 60n, lives: 5 },
  ])("received $received with retention since $since: $lives ms", ({ received, since, lives }) => {
    expect(retainedFor(BigInt(received), BigInt(since))).toBe(lives);
  });

  it("a line whose retention has passed goes at the next prune", () => {
    const expiresAt = NOW + retainedFor(BigInt(NOW - 5), BigInt(NOW));
    expect(pruneHistory([], [line("late", { expiresAt })], NOW)).toEqual([]);
  });
});
