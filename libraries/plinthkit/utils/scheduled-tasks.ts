import { getOwner, onCleanup } from "solid-js";

export interface ScheduledTasks {
  frame(callback: () => void): () => void;
  timeout(callback: () => void, delay?: number): () => void;
  cancelAll(): void;
}

const nothing = (): void => undefined;

/** Animation frames and timeouts that end with the owner that schedules them. */
export function createScheduledTasks(): ScheduledTasks {
  const pending = new Set<() => void>();
  let disposed = false;

  const schedule = (start: (run: () => void) => () => void, callback: () => void): (() => void) => {
    if (disposed) return nothing;
    let stop = nothing;
    const cancel = (): void => {
      if (pending.delete(cancel)) stop();
    };
    pending.add(cancel);
    stop = start(() => {
      if (!pending.delete(cancel) || disposed) return;
      callback();
    });
    return cancel;
  };
  const cancelAll = (): void => {
    for (const cancel of [...pending]) cancel();
  };
  if (getOwner())
    onCleanup(() => {
      disposed = true;
      cancelAll();
    });

  return Object.freeze({
    frame: (callback: () => void) =>
      schedule((run) => {
        const id = requestAnimationFrame(run);
        return () => cancelAnimationFrame(id);
      }, callback),
    timeout: (callback: () => void, delay = 0) =>
      schedule((run) => {
        const id = setTimeout(run, delay);
        return () => clearTimeout(id);
      }, callback),
    cancelAll,
  });
}
