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

/**
 * Times the contenders in interleaved rounds (each round runs every contender `reps` times, in an order
 * that rotates from round to round), after `warmup` rounds that are not kept. Returns the median time of
 * one run of each contender, in milliseconds.
 */
export function timeInterleaved(
  contenders: readonly Contender[],
  reps: number,
  rounds = 15,
  warmup = 3,
): Map<string, number> {
  const samples = new Map<string, number[]>(contenders.map((c) => [c.name, []]));
  for (let round = -warmup; round < rounds; round++) {
    for (let k = 0; k < contenders.length; k++) {
      const contender = contenders[(k + Math.max(round, 0)) % contenders.length] as Contender;
      const started = performance.now();
      for (let r = 0; r < reps; r++) contender.run();
      const elapsed = (performance.now() - started) / reps;
      if (round >= 0) samples.get(contender.name)?.push(elapsed);
    }
  }
  return new Map([...samples].map(([name, values]) => [name, median(values)]));
}
