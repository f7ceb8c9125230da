/** Settlement of one request: it resolves once it has a value and its frame's commit settled. */
export interface RequestState {
  readonly hasValue: boolean;
  readonly value: unknown;
  readonly published: boolean;
  readonly cancelled: boolean;
  readonly errors: readonly unknown[];
  readonly outcome: "open" | "resolved" | "rejected";
}

export type RequestAction =
  | { readonly type: "reply"; readonly value: unknown }
  | { readonly type: "fail"; readonly error: unknown }
  | { readonly type: "cancel"; readonly reason: unknown }
  | { readonly type: "published" };

export const initialRequestState: RequestState = Object.freeze({
  hasValue: false,
  value: undefined,
  published: false,
  cancelled: false,
  errors: Object.freeze([]) as readonly unknown[],
  outcome: "open",
});

function withError(errors: readonly unknown[], error: unknown): readonly unknown[] {
  return errors.includes(error) ? errors : [...errors, error];
}

function settle(state: RequestState): RequestState {
  if (!state.published) return state;
  if (state.errors.length > 0) return { ...state, outcome: "rejected" };
  if (state.hasValue) return { ...state, outcome: "resolved" };
  return state;
}

export function reduceRequest(state: RequestState, action: RequestAction): RequestState {
  if (state.outcome !== "open") return state;
  switch (action.type) {
    case "reply":
      if (state.hasValue || state.errors.length > 0) return state;
      return settle({ ...state, hasValue: true, value: action.value });
    case "fail":
      return settle({ ...state, errors: withError(state.errors, action.error) });
    case "cancel":
      return settle({ ...state, cancelled: true, errors: withError(state.errors, action.reason) });
    case "published":
      return settle({ ...state, published: true });
  }
}
