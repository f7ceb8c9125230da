import { createSignal } from "solid-js";
import type { Cell, CellFactory } from "./cell";

/** Cells backed by Solid signals, so that readers inside effects and templates follow their changes. */
export const signalCell: CellFactory = <T>(initial: T): Cell<T> => {
  const [get, set] = createSignal<T>(initial, { equals: false });
  return { get, set: (value: T) => void set(() => value) };
};
