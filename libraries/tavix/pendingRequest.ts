import type { BodyParser } from "./codec";
import { initialRequestState, reduceRequest, type RequestAction, type RequestState } from "./requestState";
import type { TransportReservation } from "./transport";

/** What the caller declared the response to be. */
export type Expectation =
  | { readonly kind: "decoder"; readonly index: number }
  | { readonly kind: "codec"; readonly parser: BodyParser<unknown> }
  | { readonly kind: "object" }
  | { readonly kind: "acknowledgement" }
  | {
      readonly kind: "stream";
      readonly initial: BodyParser<unknown>;
      readonly item: BodyParser<unknown>;
      readonly eventSubscription: boolean;
    };

/** A returned resource held for the request until its value is handed over. */
export interface Custody {
  readonly kind: "stream" | "object";
  readonly id: bigint;
}

export type GeneratedCallStatus = "preparing" | "publishing" | "committed" | "aborted";

/** One request from its slot allocation to its settlement. */
export class PendingRequest {
  readonly signal: AbortSignal | undefined;
  readonly expectation: Expectation;
  readonly promise: Promise<unknown>;
  slot = -1;
  generation = 0;
  bodyLength = 0;
  status: GeneratedCallStatus = "preparing";
  reservation: TransportReservation | undefined;
  custody: Custody | undefined;
  #state: RequestState = initialRequestState;
  #resolve!: (value: unknown) => void;
  #reject!: (error: unknown) => void;

  constructor(signal: AbortSignal | undefined, expectation: Expectation) {
    this.signal = signal;
    this.expectation = expectation;
    this.promise = new Promise((resolve, reject) => {
      this.#resolve = resolve;
      this.#reject = reject;
    });
  }

  get state(): RequestState {
    return this.#state;
  }

  get failed(): boolean {
    return this.#state.errors.length > 0;
  }

  /** Runs the reducer; returns the new state when this action settled the request. */
  apply(action: RequestAction): RequestState | undefined {
    const before = this.#state;
    this.#state = reduceRequest(before, action);
    return before.outcome === "open" && this.#state.outcome !== "open" ? this.#state : undefined;
  }

  resolve(value: unknown): void {
    this.#resolve(value);
  }

  reject(error: unknown): void {
    this.#reject(error);
  }
}
