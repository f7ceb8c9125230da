import type { ConnectionFailure } from "@vantrel/plinthkit";
import { VantrelAuthenticationError } from "../security/errors";

export type LoginResult = "success" | "wrong-login" | "update-required" | "unavailable";

const BASE_DELAY_MS = 1000;
const MAX_DELAY_MS = 30_000;

const authenticationFailure = (error: unknown): string | null =>
  error instanceof VantrelAuthenticationError ? error.failure : null;

/**
 * The delay before the next attempt, or null to stop. A clock or counter refusal is retried once at
 * once; a login that has never connected stops at its first failure.
 */
export function remoteRetryPolicy(failure: ConnectionFailure, connectedSinceLogin: boolean): number | null {
  const kind = authenticationFailure(failure.error);
  if ((kind === "client-lag" || kind === "expired") && failure.attempt === 0) return 0;
  if (kind === "wrong-login" || kind === "client" || kind === "update-required") return null;
  return connectedSinceLogin ? Math.min(BASE_DELAY_MS * 2 ** failure.attempt, MAX_DELAY_MS) : null;
}

/** What the login page is told when the connection stops. */
export function stoppedLoginResult(failure: ConnectionFailure): LoginResult {
  const kind = authenticationFailure(failure.error);
  return kind === "wrong-login" || kind === "update-required" ? kind : "unavailable";
}
