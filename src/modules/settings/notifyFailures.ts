import { notify } from "@vantrel/plinthkit";
import { useBroadcastMutation } from "../../remote-services";
import { errorText } from "../../tavix/rpcErrors";
import type { EditorPopupState } from "./createEditorPopupState";

/** How long the toast of a failed call stays before it fades. */
export const ERROR_TOAST_MS = 10_000;

/** The outcome of a call that was awaited and, when it failed, reported. */
export type AwaitResult<T> =
  { readonly success: true; readonly value: T } | { readonly success: false; readonly value: null };

/** Shows a failure as a danger toast with a close button. */
export function notifyError(error: unknown): void {
  notify({ text: errorText(error), type: "danger", showCloseButton: true, closeTimeout: ERROR_TOAST_MS });
}

/** Reports a failure for callers that promise never to throw: a toast that cannot be shown is logged. */
function reportFailure(error: unknown): void {
  try {
    notifyError(error);
  } catch (presentation) {
    console.error(error, presentation);
  }
}

/** Awaits a call; a failure is shown as a toast and becomes an unsuccessful result. Never rejects. */
export async function awaitOrNotify<T>(promise: Promise<T>): Promise<AwaitResult<T>> {
  try {
    return { success: true, value: await promise };
  } catch (error) {
    reportFailure(error);
    return { success: false, value: null };
  }
}

/** Runs an action as a broadcast mutation on the given domains: true once its broadcast arrived, else false after a toast. */
export type MutationOrNotify = (
  domains: readonly string[],
  action: () => Promise<unknown>,
) => Promise<boolean>;

/** The broadcast mutation of the remote services, reporting its failures as toasts. */
export function useMutationOrNotify(): MutationOrNotify {
  const run = useBroadcastMutation();
  return async (domains, action) => {
    try {
      await run(domains, action);
      return true;
    } catch (error) {
      reportFailure(error);
      return false;
    }
  };
}

export interface BroadcastDeleteOptions<T extends { readonly id: number | null }> {
  /** The invalidation domain the deletion is announced on. */
  readonly domain: string;
  /** The server call that deletes the row with the id. */
  readonly remove: (id: number) => Promise<unknown>;
  /** The screen's editor popup, closed when it holds the deleted record. */
  readonly state?: EditorPopupState<T>;
}

/** Deletes a row as a broadcast mutation; the table refreshes through the invalidation, nothing is removed locally. */
export function useBroadcastDelete<T extends { readonly id: number | null }>(
  options: BroadcastDeleteOptions<T>,
): (id: number) => Promise<boolean> {
  const mutate = useMutationOrNotify();
  return async (id) => {
    const deleted = await mutate([options.domain], () => options.remove(id));
    if (deleted && options.state?.value()?.id === id) options.state.setValue(null);
    return deleted;
  };
}
