// Time from the host process's start to the reveal of its window under Xvfb and openbox: the host
// with its small test page, and the program with the login page. Each run is a fresh process; the
// table printed at the end splits a run into "window mapped" and "revealed" (milliseconds from the
// spawn). Needs the C++ build (build/host) and the interface build embedded in it.
// Run with: npx vitest bench --run bench/startup-desktop.bench.ts
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bench, describe } from "vitest";
import { TestProcess, XSession } from "../e2e/desktop/x-session";

const HOST = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "host");
const RUNS = 8;
const LIMIT_MS = 30_000;

let session: XSession | undefined;
const timings = new Map<string, { mapped: number[]; revealed: number[] }>();

/** Starts the program, waits for the reveal and ends it; records the two moments of the run. */
async function run(program: string): Promise<void> {
  if (session === undefined) throw new Error("no X session");
  const x = session;
  const started = performance.now();
  const host = new TestProcess(
    spawn(join(HOST, program), [], {
      env: { ...x.env, GSETTINGS_BACKEND: "memory" },
      stdio: ["ignore", "ignore", "pipe"],
    }),
  );
  try {
    let window: string | undefined;
    let mapped = 0;
    for (;;) {
      if (performance.now() - started > LIMIT_MS)
        throw new Error(`${program} was not revealed:\n${host.stderr}`);
      if (!host.running) throw new Error(`${program} ended before the reveal:\n${host.stderr}`);
      if (window === undefined) {
        window = await x.findWindow("Vantrel");
        if (window !== undefined) mapped = performance.now() - started;
      } else if ((await x.isShapedEmpty(window)) === false) {
        break;
      }
    }
    const record = timings.get(program) ?? { mapped: [], revealed: [] };
    record.mapped.push(mapped);
    record.revealed.push(performance.now() - started);
    timings.set(program, record);
  } finally {
    await host.stop();
  }
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
};

function report(program: string): void {
  const t = timings.get(program);
  if (!t) return;
  console.table([
    {
      program,
      runs: t.revealed.length,
      "mapped median ms": Math.round(median(t.mapped)),
      "revealed median ms": Math.round(median(t.revealed)),
      "revealed min ms": Math.round(Math.min(...t.revealed)),
      "revealed max ms": Math.round(Math.max(...t.revealed)),
    },
  ]);
}

// The bench runner has no suite hooks and repeats a task as it likes: one task makes all the runs
// of a program in its own X session, so its time is that of RUNS starts; the table has each run's figures.
describe("desktop start-up to the reveal", () => {
  for (const [name, program] of [
    ["host with its test page", "vantrel-e2e"],
    ["program with the login page", "vantrel"],
  ] as const) {
    bench(
      `${name}, ${RUNS} starts`,
      async () => {
        if (!existsSync(join(HOST, program))) throw new Error(`${program} is not built`);
        session = await XSession.start();
        try {
          for (let i = 0; i < RUNS; i++) await run(program);
          report(program);
        } catch (error) {
          // The bench runner only counts a failure; its reason is worth seeing.
          console.error(error);
          throw error;
        } finally {
          await session.stop();
          session = undefined;
        }
      },
      { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
    );
  }
});
