/** One way of doing the measured work; `run` does it once. */
export interface Contender {
  readonly name: string;
  readonly run: () => void;
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1
    ? (sorted[middle] ?? 0)
    : ((sorted[middle - 1] ?? 0) + (sorted[middle] ?? 0)) / 2;
};

/** Median milliseconds of one run of each contender, by the wall clock and by the process's CPU time. */
export interface Timings {
  readonly wall: Map<string, number>;
  /**
   * Time the process ran (all its threads, so the collector's helpers too): on a machine shared with
   * other work, the wall clock mostly measures whose turn it was.
   */
  readonly cpu: Map<string, number>;
  /**
   * Minor page faults of one run: memory the process takes fresh from the system, which a virtual machine
   * can make dearer than the work itself.
   */
  readonly faults: Map<string, number>;
}

const cpuMs = (): number => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};

/**
 * Times the contenders in interleaved rounds (each round runs every contender `reps` times, in an order
 * that rotates from round to round), after `warmup` rounds that are not kept.
 */
export function timeInterleaved(
  contenders: readonly Contender[],
  reps: number,
  rounds = 15,
  warmup = 3,
): Timings {
  const wall = new Map<string, number[]>(contenders.map((c) => [c.name, []]));
  const cpu = new Map<string, number[]>(contenders.map((c) => [c.name, []]));
  const faults = new Map<string, number[]>(contenders.map((c) => [c.name, []]));
  for (let round = -warmup; round < rounds; round++) {
    for (let k = 0; k < contenders.length; k++) {
      const contender = contenders[(k + Math.max(round, 0)) % contenders.length] as Contender;
      // Faults are read outside the timed span, which their reading would lengthen.
      const startedFaults = process.resourceUsage().minorPageFault;
      const started = performance.now();
      const startedCpu = cpuMs();
      for (let r = 0; r < reps; r++) contender.run();
      const elapsedCpu = (cpuMs() - startedCpu) / reps;
      const elapsed = (performance.now() - started) / reps;
      const taken = (process.resourceUsage().minorPageFault - startedFaults) / reps;
      if (round < 0) continue;
      wall.get(contender.name)?.push(elapsed);
      cpu.get(contender.name)?.push(elapsedCpu);
      faults.get(contender.name)?.push(taken);
    }
  }
  const medians = (samples: Map<string, number[]>): Map<string, number> =>
    new Map([...samples].map(([name, values]) => [name, median(values)]));
  return { wall: medians(wall), cpu: medians(cpu), faults: medians(faults) };
}
