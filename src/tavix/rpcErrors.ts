import { notify } from "@vantrel/plinthkit";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import { PRESENTATION_FAILED_MESSAGE } from "./errors";

/** The window event that tells the rest of the interface of a failed call. */
export const RPC_ERROR_EVENT = "vantrel:rpc-error";
/** How long a failed call's notification stays. */
export const RPC_ERROR_NOTIFICATION_MS = 10_000;

const isErrorObject = (value: unknown): value is { readonly message: string } =>
  value instanceof Error || (typeof DOMException === "function" && value instanceof DOMException);

/** A text for any thrown value: an error's message, a text as itself, else its JSON or string form. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (isErrorObject(error)) return error.message;
  try {
    const json = JSON.stringify(error);
    if (json !== undefined) return json;
  } catch {
    // falls back to the string form
  }
  try {
    return String(error);
  } catch {
    // An object without a text form (no prototype) still gets a text.
    return Object.prototype.toString.call(error);
  }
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
