export const SESSION_CONTEXT_MISSING = "Vantrel session context is not available";
export const BROADCAST_CONTEXT_MISSING = "Broadcast mutation context is not available";
export const CREDENTIALS_MISSING = "Vantrel credentials are not available";
export const DOMAIN_REQUIRED = "At least one invalidation domain is required";
export const SESSION_REQUIRED = "An authenticated session is required";
export const BROADCAST_TIMEOUT = "Timed out waiting for the server cache invalidation broadcast";
export const CONNECTION_CHANGED = "The Tavix connection changed";
export const COORDINATOR_DISPOSED = "The invalidation coordinator was disposed";

/** The broadcast of a mutation did not arrive in time; the server may still have applied it. */
export class BroadcastTimeoutError extends Error {
  override readonly name = "BroadcastTimeoutError";
  readonly code = "VANTREL_BROADCAST_TIMEOUT";
  constructor() {
    super(BROADCAST_TIMEOUT);
  }
}

/** A broadcast wait given up because its connection or its coordinator ended. */
export function abortError(message: string): DOMException {
  return new DOMException(message, "AbortError");
}
