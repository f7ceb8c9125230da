import { batch, createComputed, createRoot, createSignal, untrack } from "solid-js";
import type { FormRuntime } from "./form-runtime";

/** The form handler's runtime on SolidJS. */
export const solidFormRuntime: FormRuntime = Object.freeze({
  signal: <T>(initial: T): [() => T, (value: T) => void] => {
    const [read, write] = createSignal(initial, { equals: false });
    return [read, (value: T) => void write(() => value)];
  },
  watch: (run: () => void) =>
    createRoot((dispose) => {
      createComputed(run);
      return dispose;
    }),
  batch,
  untrack,
});
