/** Which step of the connection loop failed. */
export type ConnectionFailureKind = "connect" | "disconnect" | "policy" | "observer" | "close";

export interface ConnectionFailure {
  readonly kind: ConnectionFailureKind;
  readonly error: unknown;
  readonly attempt: number;
}

interface StateBase {
  /** Successful connections of this manager so far. */
  readonly generation: number;
}

export type ConnectionState<TClient> =
  | (StateBase & { readonly phase: "idle"; readonly client: null })
  | (StateBase & { readonly phase: "connecting"; readonly attempt: number; readonly client: null })
  | (StateBase & {
      readonly phase: "connected";
      readonly client: TClient;
      /** Aborted when this connection ends. */
      readonly signal: AbortSignal;
    })
  | (StateBase & {
      readonly phase: "retrying";
      readonly failure: ConnectionFailure;
      readonly delayMs: number;
      readonly client: null;
    })
  | (StateBase & { readonly phase: "stopped"; readonly failure: ConnectionFailure; readonly client: null });

export type ConnectionAction<TClient> =
  | { readonly type: "idle" }
  | { readonly type: "connecting"; readonly attempt: number }
  | { readonly type: "connected"; readonly client: TClient; readonly signal: AbortSignal }
  | { readonly type: "retrying"; readonly failure: ConnectionFailure; readonly delayMs: number }
  | { readonly type: "stopped"; readonly failure: ConnectionFailure };

export const initialConnectionState: ConnectionState<never> = Object.freeze({
  phase: "idle",
  client: null,
  generation: 0,
});

/** The next state; only a new connection raises the generation. */
export function connectionReducer<TClient>(
  state: ConnectionState<TClient>,
  action: ConnectionAction<TClient>,
): ConnectionState<TClient> {
  const { generation } = state;
  switch (action.type) {
    case "idle":
      return Object.freeze({ phase: "idle", client: null, generation });
    case "connecting":
      return Object.freeze({ phase: "connecting", attempt: action.attempt, client: null, generation });
    case "connected":
      return Object.freeze({
        phase: "connected",
        client: action.client,
        signal: action.signal,
        generation: generation + 1,
      });
    case "retrying":
      return Object.freeze({
        phase: "retrying",
        failure: action.failure,
        delayMs: action.delayMs,
        client: null,
        generation,
      });
    case "stopped":
      return Object.freeze({ phase: "stopped", failure: action.failure, client: null, generation });
  }
}
