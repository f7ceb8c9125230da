/** An option given as a value or as an accessor of it. */
export type MaybeAccessor<T> = T | (() => T);

/** Reads an option that is not itself a function. */
export function readOption<T>(option: MaybeAccessor<T>): T {
  return typeof option === "function" ? (option as () => T)() : option;
}
