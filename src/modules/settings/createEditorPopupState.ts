import { batch, createSignal, untrack, type Accessor } from "solid-js";

/** The next value of an editor popup: a record, or a function of the previous value (null closes). */
export type EditorPopupUpdate<T> = T | null | ((previous: T | null) => T | null | undefined);

/** The record an editor popup shows and whether it is open. */
export interface EditorPopupState<T> {
  readonly value: Accessor<T | null>;
  /** A record opens the popup with it; null closes the popup and keeps the record. Returns the resolved value. */
  readonly setValue: (next: EditorPopupUpdate<T>) => T | null;
  readonly isOpen: Accessor<boolean>;
  /** Closes and keeps the record, so that the closing popup still shows it. */
  readonly requestClose: () => void;
  /** Drops the record once the popup has finished closing. */
  readonly finishClose: () => void;
}

/** A new, closed and empty editor popup state. */
export function createEditorPopupState<T extends object>(): EditorPopupState<T> {
  const [value, setStored] = createSignal<T | null>(null);
  const [isOpen, setOpen] = createSignal(false);
  const setValue = (next: EditorPopupUpdate<T>): T | null => {
    const resolved = typeof next === "function" ? next(untrack(value)) : next;
    if (resolved === null || resolved === undefined) {
      setOpen(false);
      return null;
    }
    batch(() => {
      setStored(() => resolved);
      setOpen(true);
    });
    return resolved;
  };
  return Object.freeze({
    value,
    setValue,
    isOpen,
    requestClose: () => void setOpen(false),
    finishClose: () => void setStored(null),
  });
}
