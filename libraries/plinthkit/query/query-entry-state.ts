import type { QueryStatus } from "./query-types";

/** What an entry shows of its value, apart from the value itself. */
export interface QueryEntryState {
  readonly hasData: boolean;
  readonly status: QueryStatus;
  readonly error: unknown;
  /** Wall clock of the last committed value. */
  readonly updatedAt: number | null;
  readonly staleAt: number;
  readonly validUntil: number;
  readonly invalidated: boolean;
  /** Subscribers were shown that the value went stale by age. */
  readonly stalenessAnnounced: boolean;
  /** The end of the value's validity was acted on. */
  readonly validityEndHandled: boolean;
}

export type QueryEntryAction =
  | { readonly type: "registered"; readonly now: number; readonly staleTime: number }
  | { readonly type: "request-started" }
  | { readonly type: "request-ended" }
  | {
      readonly type: "committed";
      readonly now: number;
      readonly staleTime: number;
      readonly validUntil: number;
    }
  | { readonly type: "failed"; readonly error: unknown; readonly dropValue: boolean }
  | { readonly type: "invalidated" }
  | { readonly type: "expired"; readonly fetching: boolean }
  | { readonly type: "staleness-announced" }
  | { readonly type: "validity-end-handled" }
  | { readonly type: "removed" };

export const initialEntryState: QueryEntryState = Object.freeze({
  hasData: false,
  status: "idle",
  error: null,
  updatedAt: null,
  staleAt: 0,
  validUntil: Number.POSITIVE_INFINITY,
  invalidated: true,
  stalenessAnnounced: true,
  validityEndHandled: true,
});

const STALE = { invalidated: true, staleAt: 0, stalenessAnnounced: true } as const;

function next(state: QueryEntryState, change: Partial<QueryEntryState>): QueryEntryState {
  return Object.freeze({ ...state, ...change });
}

/** The one place where an entry's state changes. */
export function reduceEntryState(state: QueryEntryState, action: QueryEntryAction): QueryEntryState {
  switch (action.type) {
    case "registered": {
      if (!state.hasData || state.invalidated || state.updatedAt === null) return state;
      const staleAt = Math.min(state.updatedAt + action.staleTime, state.validUntil);
      return next(state, { staleAt, stalenessAnnounced: staleAt <= action.now });
    }
    case "request-started":
      return next(state, { status: state.hasData ? "success" : "pending", error: null });
    case "request-ended":
      return next(state, { status: state.hasData ? "success" : "idle" });
    case "committed": {
      const staleAt = Math.min(action.now + action.staleTime, action.validUntil);
      return next(state, {
        hasData: true,
        status: "success",
        error: null,
        updatedAt: action.now,
        invalidated: false,
        validUntil: action.validUntil,
        staleAt,
        // Already stale when committed: the snapshot shows it, nothing is left to announce.
        stalenessAnnounced: staleAt <= action.now && action.validUntil > action.now,
        validityEndHandled: action.validUntil === Number.POSITIVE_INFINITY,
      });
    }
    case "failed": {
      const dropped = action.dropValue
        ? { hasData: false, updatedAt: null, validUntil: Number.POSITIVE_INFINITY }
        : {};
      return next(state, { ...dropped, ...STALE, status: "error", error: action.error });
    }
    case "invalidated":
      return next(state, STALE);
    case "expired":
      return next(state, {
        ...STALE,
        hasData: false,
        status: action.fetching ? "pending" : "idle",
        error: null,
      });
    case "staleness-announced":
      return next(state, { stalenessAnnounced: true });
    case "validity-end-handled":
      return next(state, { validityEndHandled: true });
    case "removed":
      return next(state, { hasData: false });
  }
}
