// Timers hold their delay in a signed 32-bit integer; a longer delay would fire at once.
export const MAX_TIMER_DELAY = 2_147_483_647;

/** The one timer of a query client: keeps the earliest due time asked for. */
export class QueryTimer {
  #handle: ReturnType<typeof setTimeout> | undefined;
  #due = Number.POSITIVE_INFINITY;
  readonly #fire: () => void;

  constructor(fire: () => void) {
    this.#fire = fire;
  }

  /** Arranges a run at `due` unless one is already due no later. */
  schedule(due: number, now: number): void {
    if (this.#handle !== undefined && this.#due <= due) return;
    this.clear();
    if (!Number.isFinite(due)) return;
    this.#due = due;
    this.#handle = setTimeout(
      () => {
        this.#handle = undefined;
        this.#due = Number.POSITIVE_INFINITY;
        this.#fire();
      },
      Math.min(MAX_TIMER_DELAY, Math.max(0, due - now)),
    );
  }

  clear(): void {
    if (this.#handle !== undefined) clearTimeout(this.#handle);
    this.#handle = undefined;
    this.#due = Number.POSITIVE_INFINITY;
  }
}
