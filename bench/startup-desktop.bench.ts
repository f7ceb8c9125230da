// Time from the host process's spawn to the reveal of its window under Xvfb and openbox: the program
// with its login page against a host built for this benchmark whose page is blank and does only the
// flash-free handshake (bench/startup-blank). Both are built with the timing log: the host writes each
// moment of its start as microseconds of the monotonic clock, which is the clock read here at the
// spawn, so nothing is polled from outside. The runs alternate, one pair at a time, and the ratio of
// the medians is printed last. Builds its two hosts (build/host) from the interface build in
// dist/desktop; needs the C++ build configured.
// Run with: npx vitest bench --run bench/startup-desktop.bench.ts
import { spawn, spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bench, describe } from "vitest";
import { TestProcess, XSession } from "../e2e/desktop/x-session";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const BUILD = join(ROOT, "build");
const PAIRS = 10;
const WARM_UP_PAIRS = 1;
const LIMIT_MS = 30_000;
const PROGRAM = "vantrel-bench";
const BLANK = "vantrel-bench-blank";
const MOMENTS = ["window-created", "maximized", "page-loaded", "revealed"] as const;
type Moment = (typeof MOMENTS)[number];
type Run = Record<Moment, number>;

function buildHosts(): void {
  const built = spawnSync("cmake", ["--build", BUILD, "--target", PROGRAM, BLANK, "-j", "3"], {
    encoding: "utf8",
  });
  if (built.status !== 0) throw new Error(`building the hosts failed:\n${built.stdout}${built.stderr}`);
}

/** Milliseconds from `spawnedNs` to each moment the host wrote. */
function momentsOf(stderr: string, spawnedNs: bigint): Partial<Run> {
  const run: Partial<Run> = {};
  for (const match of stderr.matchAll(/^vantrel: timing: ([a-z-]+) (\d+)$/gm)) {
    const [, moment, micros] = match;
    if (!MOMENTS.includes(moment as Moment) || micros === undefined) continue;
    run[moment as Moment] ??= Number(BigInt(micros) * 1000n - spawnedNs) / 1e6;
  }
  return run;
}

/** Starts one host, waits for its reveal and ends it. */
async function startOnce(x: XSession, program: string): Promise<Run> {
  const spawned = process.hrtime.bigint();
  const host = new TestProcess(
    spawn(join(BUILD, "host", program), [], {
      env: { ...x.env, GSETTINGS_BACKEND: "memory" },
      stdio: ["ignore", "ignore", "pipe"],
    }),
  );
  try {
    const deadline = Date.now() + LIMIT_MS;
    for (;;) {
      const run = momentsOf(host.stderr, spawned);
      if (run.revealed !== undefined) {
        return { "window-created": NaN, maximized: NaN, "page-loaded": NaN, ...run } as Run;
      }
      if (!host.running) throw new Error(`${program} ended before the reveal:\n${host.stderr}`);
      if (Date.now() > deadline) throw new Error(`${program} was not revealed:\n${host.stderr}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  } finally {
    await host.stop();
  }
}

const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  return sorted.length % 2 === 1
    ? (sorted[Math.floor(middle)] ?? NaN)
    : ((sorted[middle - 1] ?? NaN) + (sorted[middle] ?? NaN)) / 2;
};

const ms = (value: number): number => Math.round(value);

// The bench runner has no suite hooks and repeats a task as it likes: one task makes every run.
describe("desktop start-up to the reveal", () => {
  bench(
    `program against the blank-page host, ${PAIRS} paired starts`,
    async () => {
      buildHosts();
      const session = await XSession.start();
      try {
        const runs: { blank: Run; program: Run }[] = [];
        for (let i = 0; i < WARM_UP_PAIRS + PAIRS; i++) {
          // Alternating which goes first spreads any drift of the machine over both.
          const order = i % 2 === 0 ? [BLANK, PROGRAM] : [PROGRAM, BLANK];
          const pair: Partial<Record<string, Run>> = {};
          for (const program of order) pair[program] = await startOnce(session, program);
          if (i >= WARM_UP_PAIRS) runs.push({ blank: pair[BLANK] as Run, program: pair[PROGRAM] as Run });
        }
        console.table(
          runs.map((run, i) => ({
            pair: i + 1,
            "blank revealed ms": ms(run.blank.revealed),
            "program window ms": ms(run.program["window-created"]),
            "program maximized ms": ms(run.program.maximized),
            "program loaded ms": ms(run.program["page-loaded"]),
            "program revealed ms": ms(run.program.revealed),
            ratio: (run.program.revealed / run.blank.revealed).toFixed(2),
          })),
        );
        const blank = median(runs.map((run) => run.blank.revealed));
        const program = median(runs.map((run) => run.program.revealed));
        console.table([
          {
            "blank median ms": ms(blank),
            "blank range ms": `${ms(Math.min(...runs.map((r) => r.blank.revealed)))}-${ms(Math.max(...runs.map((r) => r.blank.revealed)))}`,
            "program median ms": ms(program),
            "program range ms": `${ms(Math.min(...runs.map((r) => r.program.revealed)))}-${ms(Math.max(...runs.map((r) => r.program.revealed)))}`,
          },
        ]);
        console.log(
          `program ÷ blank-page host (medians): ${(program / blank).toFixed(2)} (goal: at most 1.3)`,
        );
      } catch (error) {
        // The bench runner only counts a failure; its reason is worth seeing.
        console.error(error);
        throw error;
      } finally {
        await session.stop();
      }
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});
