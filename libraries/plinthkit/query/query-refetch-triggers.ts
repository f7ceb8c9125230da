import type { QueryEnvironment } from "./query-runtime";

export interface RefetchTriggerOptions {
  readonly environment: QueryEnvironment | undefined;
  readonly onFocus: boolean;
  readonly onReconnect: boolean;
  readonly throttle: number;
  readonly now: () => number;
  readonly scheduleBackgroundTask: (task: () => void) => void;
  /** The pass itself: refetch what is stale and watched. */
  readonly pass: () => void;
}

const LISTENER_OPTIONS: AddEventListenerOptions = { passive: true };

/** Listens for focus, visibility and "online", and runs throttled refetch passes in the background. */
export function listenForRefetchTriggers(options: RefetchTriggerOptions): () => void {
  const { environment } = options;
  if (!environment || (!options.onFocus && !options.onReconnect)) return () => undefined;
  let lastFocusPass: number | undefined;
  let pending = false;
  let stopped = false;

  const requestPass = (): void => {
    if (pending) return;
    pending = true;
    options.scheduleBackgroundTask(() => {
      pending = false;
      if (!stopped) options.pass();
    });
  };
  const focused = (): void => {
    if (!options.onFocus) return;
    if (environment.document && environment.document.visibilityState !== "visible") return;
    const now = options.now();
    if (lastFocusPass !== undefined && now - lastFocusPass < options.throttle) return;
    lastFocusPass = now;
    requestPass();
  };
  const online = (): void => {
    if (options.onReconnect) requestPass();
  };

  environment.window.addEventListener("focus", focused, LISTENER_OPTIONS);
  environment.document?.addEventListener("visibilitychange", focused, LISTENER_OPTIONS);
  environment.window.addEventListener("online", online, LISTENER_OPTIONS);
  return () => {
    stopped = true;
    environment.window.removeEventListener("focus", focused);
    environment.document?.removeEventListener("visibilitychange", focused);
    environment.window.removeEventListener("online", online);
  };
}

// An idle pass still runs within a second on a busy page.
const IDLE_TIMEOUT = 1000;

/** Runs a task when the page is idle, or after a zero-delay timeout where idle callbacks do not exist. */
export function scheduleIdleTask(task: () => void): void {
  const scope = globalThis as {
    requestIdleCallback?: (callback: () => void, options: { timeout: number }) => number;
  };
  if (typeof scope.requestIdleCallback === "function")
    scope.requestIdleCallback(task, { timeout: IDLE_TIMEOUT });
  else setTimeout(task, 0);
}
