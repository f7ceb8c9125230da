import { throwCollected } from "./collect-errors";

/** Handles Escape for one open surface; returns false when it did not handle it. */
export type DismissHandler = (event: KeyboardEvent) => unknown;

export interface DismissStack {
  register(handler: DismissHandler): () => void;
  hasHandlers(): boolean;
  onAvailabilityChange(listener: (available: boolean) => void): () => void;
  /** Offers an Escape key event to the topmost handler. */
  handleKeyDown(event: KeyboardEvent): void;
}

/** The one stack of open surfaces that Escape closes, topmost first. */
export function createDismissStack(): DismissStack {
  const handlers: DismissHandler[] = [];
  const listeners = new Set<(available: boolean) => void>();

  const tell = (available: boolean): void => {
    const errors: unknown[] = [];
    for (const listener of [...listeners]) {
      try {
        listener(available);
      } catch (error) {
        errors.push(error);
      }
    }
    throwCollected(errors, "Dismiss availability notification failed.");
  };

  const remove = (handler: DismissHandler): void => {
    const at = handlers.lastIndexOf(handler);
    if (at < 0) return;
    handlers.splice(at, 1);
    if (handlers.length === 0) tell(false);
  };

  const register = (handler: DismissHandler): (() => void) => {
    // A fresh wrapper per registration, so that one function registered twice is removed once per call.
    const entry: DismissHandler = (event) => handler(event);
    handlers.push(entry);
    if (handlers.length === 1) {
      try {
        tell(true);
      } catch (error) {
        try {
          remove(entry);
        } catch (rollback) {
          throw new AggregateError([error, rollback], "Dismiss registration and rollback failed.", {
            cause: rollback,
          });
        }
        throw error;
      }
    }
    return () => remove(entry);
  };

  return Object.freeze({
    register,
    hasHandlers: () => handlers.length > 0,
    onAvailabilityChange: (listener: (available: boolean) => void) => {
      const own = (available: boolean): void => listener(available);
      listeners.add(own);
      return () => void listeners.delete(own);
    },
    handleKeyDown: (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      const top = handlers.at(-1);
      if (top && top(event) !== false) event.preventDefault();
    },
  });
}
