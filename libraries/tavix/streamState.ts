import { TavixError } from "./errors";

export type ConsumerMode = "none" | "iterator" | "encoded" | "subscription";

/** Credit accounting of one server stream. */
export interface StreamState {
  readonly mode: ConsumerMode;
  readonly status: "open" | "complete" | "failed";
  readonly error: unknown;
  /** The first grant went out. */
  readonly started: boolean;
  /** Sequence number of the next item. */
  readonly expected: bigint;
  /** Items the server may still send. */
  readonly outstanding: number;
  /** Consumptions seen while no subscriber listened, granted when one arrives. */
  readonly deferred: number;
}

export type StreamAction =
  | { readonly type: "mode"; readonly mode: Exclude<ConsumerMode, "none"> }
  | { readonly type: "start"; readonly credit: number }
  | { readonly type: "item"; readonly sequence: bigint }
  | { readonly type: "consumed"; readonly listening: boolean }
  | { readonly type: "listen" }
  | { readonly type: "end"; readonly sequence: bigint }
  | { readonly type: "remoteError"; readonly sequence: bigint; readonly error: unknown }
  | { readonly type: "fail"; readonly error: unknown }
  | { readonly type: "undecodable"; readonly error: unknown }
  | { readonly type: "cancel" };

export type StreamEffect =
  | { readonly type: "grant"; readonly count: number }
  | { readonly type: "accept" }
  | { readonly type: "sendCancel" };

export interface StreamStep {
  readonly state: StreamState;
  readonly effects: readonly StreamEffect[];
}

export const initialStreamState: StreamState = Object.freeze({
  mode: "none",
  status: "open",
  error: undefined,
  started: false,
  expected: 0n,
  outstanding: 0,
  deferred: 0,
});

export function sequenceMismatch(expected: bigint, received: bigint): TavixError {
  return new TavixError(
    "STREAM_SEQUENCE",
    `Tavix stream sequence mismatch: expected ${expected}, received ${received}`,
  );
}

const none: readonly StreamEffect[] = Object.freeze([]);
// The effects of every item and every consumption, made once: a stream takes one of each per item.
const acceptItem: readonly StreamEffect[] = Object.freeze([Object.freeze({ type: "accept" })]);
const grantOne: readonly StreamEffect[] = Object.freeze([Object.freeze({ type: "grant", count: 1 })]);
const step = (state: StreamState, effects: readonly StreamEffect[] = none): StreamStep => ({
  state,
  effects,
});
const failed = (state: StreamState, error: unknown): StreamState => ({
  ...state,
  status: "failed",
  error,
  outstanding: 0,
});

export function reduceStream(state: StreamState, action: StreamAction): StreamStep {
  if (action.type === "mode") return step(state.mode === "none" ? { ...state, mode: action.mode } : state);
  // Items queued before the end are still to be handed out, so one that does not decode fails a
  // completed stream too: the items after it are lost.
  if (action.type === "undecodable")
    return step(state.status === "failed" ? state : failed(state, action.error));
  if (state.status !== "open") return step(state);
  switch (action.type) {
    case "start":
      if (state.started) return step(state);
      return step({ ...state, started: true, outstanding: state.outstanding + action.credit }, [
        { type: "grant", count: action.credit },
      ]);
    case "item":
      if (action.sequence !== state.expected) {
        return step(failed(state, sequenceMismatch(state.expected, action.sequence)), [
          { type: "sendCancel" },
        ]);
      }
      if (state.outstanding === 0) {
        const error = new TavixError("STREAM_CREDIT", "Tavix stream item exceeds granted receive credit");
        return step(failed(state, error), [{ type: "sendCancel" }]);
      }
      return step(
        { ...state, outstanding: state.outstanding - 1, expected: state.expected + 1n },
        acceptItem,
      );
    case "consumed":
      if (!action.listening) return step({ ...state, deferred: state.deferred + 1 });
      return step({ ...state, outstanding: state.outstanding + 1 }, grantOne);
    case "listen":
      if (state.deferred === 0 || !state.started) return step(state);
      return step({ ...state, outstanding: state.outstanding + state.deferred, deferred: 0 }, [
        { type: "grant", count: state.deferred },
      ]);
    case "end":
      if (action.sequence !== state.expected) {
        return step(failed(state, sequenceMismatch(state.expected, action.sequence)));
      }
      return step({ ...state, status: "complete", outstanding: 0 });
    case "remoteError":
      if (action.sequence !== state.expected) {
        return step(failed(state, sequenceMismatch(state.expected, action.sequence)));
      }
      return step(failed(state, action.error));
    case "fail":
      return step(failed(state, action.error));
    case "cancel":
      return step({ ...state, status: "complete", outstanding: 0 });
  }
}
