/** The reactivity the form handler runs on, given by its adapter. */
export interface FormRuntime {
  /** A value whose readers are notified on every write. */
  signal<T>(initial: T): [read: () => T, write: (value: T) => void];
  /** Runs `run` now and again whenever what it read changes, until the returned function is called. */
  watch(run: () => void): () => void;
  batch<T>(work: () => T): T;
  untrack<T>(work: () => T): T;
}
