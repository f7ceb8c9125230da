import type { ConnectionFailure } from "./connection-state";

/** First reconnection delay; each further failed attempt doubles it. */
export const RETRY_BASE_DELAY_MS = 1_000;
/** Longest wait between two attempts, so a server that comes back is found within half a minute. */
export const RETRY_MAX_DELAY_MS = 30_000;

export const INVALID_DELAY_MESSAGE = "Connection retry policy returned an invalid delay";

/** A delay in ms before the next attempt, or null to stop. */
export type RetryPolicy = (failure: ConnectionFailure) => number | null;

/** min(1000 × 2^attempt, 30000) ms; never stops. */
export function defaultRetryPolicy(failure: ConnectionFailure): number {
  return Math.min(RETRY_BASE_DELAY_MS * 2 ** failure.attempt, RETRY_MAX_DELAY_MS);
}

/** A policy's answer checked: null, or a finite number of at least 0. */
export function checkRetryDelay(delay: unknown): number | null {
  if (delay === null) return null;
  if (typeof delay !== "number" || !Number.isFinite(delay) || delay < 0) {
    throw new RangeError(INVALID_DELAY_MESSAGE);
  }
  return delay;
}
