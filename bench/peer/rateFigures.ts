// Rows-per-second figures of benchmark rounds, kept per kind of read and compared by their best rounds.

export interface RateFigures<K extends string> {
  /** Records one read of `rows` rows in `seconds`, with an optional note; answers its rate. */
  record(kind: K, rows: number, seconds: number, note?: string): number;
  /** The best rate of `kind` over the best rate of `base`. */
  ratio(kind: K, base: K): number;
  /** Every recorded line, then `more`, under a heading: what the benchmark prints. */
  report(heading: string, ...more: string[]): string;
}

export function rateFigures<K extends string>(kinds: readonly K[]): RateFigures<K> {
  const rates = new Map<K, number[]>(kinds.map((kind) => [kind, []]));
  const lines: string[] = [];
  const width = Math.max(...kinds.map((kind) => kind.length));
  const best = (kind: K): number => Math.max(...(rates.get(kind) ?? []));
  return {
    record(kind, rows, seconds, note) {
      const rate = rows / seconds;
      rates.get(kind)?.push(rate);
      lines.push(
        `${kind.padEnd(width)}: ${rows.toLocaleString("en")} rows in ${(seconds * 1000).toFixed(0)} ms, ` +
          `${Math.round(rate).toLocaleString("en")} rows/s${note === undefined ? "" : `, ${note}`}`,
      );
      return rate;
    },
    ratio: (kind, base) => best(kind) / best(base),
    report: (heading, ...more) => ["", heading, ...lines, ...more].join("\n"),
  };
}
