import { untrack } from "solid-js";
import { TavixTransportClosedError } from "@vantrel/tavix";
import { useTavixConnection, type TavixConnection } from "./connection";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "./errors";
import { presentRequestFailure } from "./rpcErrors";

export interface ScopedOperation {
  /** Aborts when the caller's signal or the connection's session signal does. */
  readonly signal: AbortSignal;
  /** Runs `work` so that every call it begins runs under `signal`. */
  invoke<T>(work: () => T): T;
}

/** Ties a call to the caller's signal and to the current connection. */
export function scopedOperation(connection: TavixConnection, signal: AbortSignal): ScopedOperation {
  signal.throwIfAborted();
  const client = untrack(connection.client);
  const session = untrack(connection.sessionSignal);
  if (!client || !session) throw new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE);
  const joined = AbortSignal.any([signal, session]);
  joined.throwIfAborted();
  return Object.freeze({ signal: joined, invoke: <T>(work: () => T): T => client.withSignal(joined, work) });
}

export type ScopedRun = <T>(
  signal: AbortSignal,
  work: () => Promise<T>,
  onResult: (result: T) => void,
) => Promise<void>;

/** A run function for calls that present their own RPC failures and stay quiet when aborted. */
export function useScopedOperation(): ScopedRun {
  const connection = useTavixConnection();
  return async <T>(signal: AbortSignal, work: () => Promise<T>, onResult: (result: T) => void) => {
    let scope: ScopedOperation | undefined;
    let result: T;
    try {
      scope = scopedOperation(connection, signal);
      result = await scope.invoke(work);
    } catch (error) {
      if (presentRequestFailure(error, scope?.signal ?? signal)) return;
      throw error;
    }
    if (!scope.signal.aborted) onResult(result);
  };
}
