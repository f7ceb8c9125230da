// The service codecs compile on their first use; what the first screen did not use is compiled here,
// in idle time after the reveal, so that no later call pays for it and a binding mismatch shows at once.
import { serviceCodec, uncompiledServiceCodecs } from "./tavix-api/codecs";

/** What an idle slice tells of its time; the browser's IdleDeadline is one. */
export interface IdleSlice {
  timeRemaining(): number;
}

/** Runs `work` once, when the page is idle. */
export type IdleScheduler = (work: (slice: IdleSlice) => void) => void;

/** The longest a slice compiles when the engine has no idle callbacks of its own. */
const FALLBACK_SLICE_MS = 8;
/** An idle callback runs at the latest after this, even on a busy page. */
const IDLE_TIMEOUT_MS = 250;

const whenIdle: IdleScheduler = (work) => {
  if (typeof requestIdleCallback === "function") {
    requestIdleCallback(work, { timeout: IDLE_TIMEOUT_MS });
    return;
  }
  setTimeout(() => {
    const begun = performance.now();
    work({ timeRemaining: () => Math.max(0, FALLBACK_SLICE_MS - (performance.now() - begun)) });
  }, 0);
};

/**
 * Compiles every codec not compiled yet, at least one per idle slice and more while the slice lasts.
 * Resolves when all are compiled; rejects with the first binding mismatch.
 */
export function compileCodecsWhenIdle(schedule: IdleScheduler = whenIdle): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const slice = (idle: IdleSlice): void => {
      try {
        const pending = uncompiledServiceCodecs();
        for (const name of pending) {
          serviceCodec(name);
          if (idle.timeRemaining() <= 0) break;
        }
        if (uncompiledServiceCodecs().length === 0) resolve();
        else schedule(slice);
      } catch (error) {
        reject(error);
      }
    };
    schedule(slice);
  });
}
