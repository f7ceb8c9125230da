import { untrack } from "solid-js";
import { TavixTransportClosedError } from "@vantrel/tavix";
import { useTavixConnection, type TavixConnection } from "./connection";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "./errors";
import { presentRequestFailure } from "./rpcErrors";

/** Makes the call that a descriptor names under the scope's signal. */
export type ScopedCall = <R>(descriptor: { execute(): Promise<R> }) => Promise<R>;

export interface ScopedOperation {
  /** Aborts when the caller's signal or the connection's session signal does. */
  readonly signal: AbortSignal;
  /**
   * Runs `begin` with `signal` as the client's ambient signal: only the calls it begins before it
   * returns (before its first await) adopt it. Work that awaits makes its calls with `call`.
   */
  invoke<T>(begin: () => T): T;
  /** Makes the descriptor's call under `signal`, wherever it stands in an async work. */
  readonly call: ScopedCall;
}

/** Ties a call to the caller's signal and to the current connection. */
export function scopedOperation(connection: TavixConnection, signal: AbortSignal): ScopedOperation {
  signal.throwIfAborted();
  const client = untrack(connection.client);
  const session = untrack(connection.sessionSignal);
  if (!client || !session) throw new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE);
  const joined = AbortSignal.any([signal, session]);
  joined.throwIfAborted();
  const invoke = <T>(begin: () => T): T => client.withSignal(joined, begin);
  return Object.freeze({
    signal: joined,
    invoke,
    call: <R>(descriptor: { execute(): Promise<R> }): Promise<R> => invoke(() => descriptor.execute()),
  });
}

/**
 * Runs `work` in a scope of `signal` and the connection; every server call of `work` goes through
 * the `call` it is given, so that a call after an await is cancelled with the scope too.
 */
export type ScopedRun = <T>(
  signal: AbortSignal,
  work: (call: ScopedCall) => Promise<T>,
  onResult: (result: T) => void,
) => Promise<void>;

/** A run function for calls that present their own RPC failures and stay quiet when aborted. */
export function useScopedOperation(): ScopedRun {
  const connection = useTavixConnection();
  return async <T>(
    signal: AbortSignal,
    work: (call: ScopedCall) => Promise<T>,
    onResult: (result: T) => void,
  ) => {
    let scope: ScopedOperation | undefined;
    let result: T;
    try {
      scope = scopedOperation(connection, signal);
      result = await work(scope.call);
    } catch (error) {
      if (presentRequestFailure(error, scope?.signal ?? signal)) return;
      throw error;
    }
    if (!scope.signal.aborted) onResult(result);
  };
}
