/** How many closed stream ids are remembered, so frames still in flight for them are dropped quietly. */
export const CLOSED_STREAM_MEMORY = 1024;

/** The most recently closed stream ids; the oldest is forgotten when full. */
export class ClosedStreamIds {
  readonly #ids = new Set<bigint>();
  readonly #capacity: number;

  constructor(capacity = CLOSED_STREAM_MEMORY) {
    this.#capacity = capacity;
  }

  remember(id: bigint): void {
    if (this.#ids.has(id)) this.#ids.delete(id);
    this.#ids.add(id);
    if (this.#ids.size > this.#capacity) {
      const oldest = this.#ids.values().next();
      if (!oldest.done) this.#ids.delete(oldest.value);
    }
  }

  has(id: bigint): boolean {
    return this.#ids.has(id);
  }
}
