/** A readable and writable value; the reactive adapters pass cells backed by signals. */
export interface Cell<T> {
  get(): T;
  set(value: T): void;
}

/** Makes cells; cores that hold state take one so that they stay free of any UI framework. */
export type CellFactory = <T>(initial: T) => Cell<T>;

/** Plain, non-reactive cells. */
export const plainCell: CellFactory = <T>(initial: T): Cell<T> => {
  let value = initial;
  return {
    get: () => value,
    set: (next) => {
      value = next;
    },
  };
};
