import { createEffect, createRoot, getOwner, on, onCleanup, type Accessor } from "solid-js";
import { hasDismissHandlers, onDismissAvailabilityChange } from "../utils/global-events";
import { attempt, throwCollected } from "../utils/collect-errors";

interface BackEntry {
  readonly handler: () => void;
  readonly available: Accessor<boolean>;
}

// Shared by the whole page, like the dismiss stack it sits beside.
const entries: BackEntry[] = [];
const listeners = new Set<(available: boolean) => void>();
let published = false;

/** Whether "back" would do something: an open dismissable surface or an available handler. */
export function isBackAvailable(): boolean {
  return hasDismissHandlers() || entries.some((entry) => entry.available());
}

function check(): void {
  const now = isBackAvailable();
  if (now === published) return;
  published = now;
  const errors: unknown[] = [];
  for (const listener of [...listeners]) attempt(errors, () => listener(now));
  throwCollected(errors, "Back availability notification failed.");
}

onDismissAvailabilityChange(() => check());

/** Tells the listener whenever the availability of "back" changes; returns the remover. */
export function onBackAvailabilityChange(listener: (available: boolean) => void): () => void {
  const own = (available: boolean): void => listener(available);
  listeners.add(own);
  return () => void listeners.delete(own);
}

/**
 * Puts a back handler on the page's stack; inside an owner its availability is watched, and the
 * registration ends with the owner. Returns the remover.
 */
export function registerBackHandler(
  handler: () => void,
  available: Accessor<boolean> = () => true,
): () => void {
  const entry: BackEntry = { handler, available };
  const owner = getOwner();
  let stopWatching: (() => void) | undefined;
  let removed = false;
  const remove = (): void => {
    if (removed) return;
    removed = true;
    const errors: unknown[] = [];
    attempt(errors, () => stopWatching?.());
    const at = entries.lastIndexOf(entry);
    if (at >= 0) entries.splice(at, 1);
    attempt(errors, check);
    throwCollected(errors, "Back registration cleanup failed.");
  };
  entries.push(entry);
  try {
    check();
    if (owner) {
      stopWatching = createRoot((dispose) => {
        createEffect(on(available, () => check(), { defer: true }));
        return dispose;
      }, owner);
      onCleanup(remove);
    }
  } catch (error) {
    try {
      remove();
    } catch (rollback) {
      throw new AggregateError([error, rollback], "Back registration and rollback failed.", {
        cause: rollback,
      });
    }
    throw error;
  }
  return remove;
}
