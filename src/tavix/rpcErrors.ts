import { notify } from "@vantrel/plinthkit";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import { PRESENTATION_FAILED_MESSAGE } from "./errors";

/** The window event that tells the rest of the interface of a failed call. */
export const RPC_ERROR_EVENT = "vantrel:rpc-error";
/** How long a failed call's notification stays. */
export const RPC_ERROR_NOTIFICATION_MS = 10_000;

/** A text for any thrown value. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    const json = JSON.stringify(error);
    if (json !== undefined) return json;
  } catch {
    // falls back to the string form
  }
  return String(error);
}

/** Reports a failed call once: the console, the window event, a danger notification. */
export function presentRpcError(error: unknown): void {
  const text = errorText(error);
  console.error(error);
  globalThis.window?.dispatchEvent(new CustomEvent(RPC_ERROR_EVENT, { detail: text }));
  notify({ text, type: "danger", showCloseButton: true, closeTimeout: RPC_ERROR_NOTIFICATION_MS });
}

/**
 * Whether a failed scoped call is handled: an abort is handled when it failed with the abort's
 * reason; RPC failures are presented and handled; anything else is the caller's.
 */
export function presentRequestFailure(error: unknown, signal: AbortSignal): boolean {
  if (signal.aborted) return error === signal.reason;
  if (!(error instanceof TavixRemoteError || error instanceof TavixTransportClosedError)) return false;
  try {
    presentRpcError(error);
  } catch (presentation) {
    // The call's failure is the cause; the presentation's own failure travels in the list.
    // eslint-disable-next-line preserve-caught-error
    throw new AggregateError([error, presentation], PRESENTATION_FAILED_MESSAGE, { cause: error });
  }
  return true;
}
