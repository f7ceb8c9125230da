import type { BodyParser } from "./codec";
import { decodeErrorBody } from "./codec";
import { joinErrors, raiseAsync, TavixAggregateError, TavixError, TavixRangeError } from "./errors";
import {
  initialStreamState,
  reduceStream,
  type ConsumerMode,
  type StreamAction,
  type StreamState,
} from "./streamState";

/** The stream credit window when the client is given none. */
export const DEFAULT_SUBSCRIPTION_WINDOW = 16;

/** What a stream needs of its client. */
export interface StreamHost {
  grantStreamCredit(id: bigint, count: number): Promise<void>;
  cancelStream(id: bigint): Promise<void>;
}

export interface StreamObserver<TItem> {
  next?(item: TItem): void;
  error?(error: unknown): void;
  complete?(): void;
}

export interface StreamSubscription {
  readonly closed: boolean;
  unsubscribe(): void;
}

/** Raw item bodies, decoded by the consumer when it wants. */
export interface EncodedStream<TItem> extends AsyncIterableIterator<Uint8Array> {
  cancel(): Promise<void>;
  decode(bytes: Uint8Array): TItem;
}

/** The result of opening a server stream. */
export interface OpenedStream<TInitial, TItem> {
  readonly initial: TInitial;
  readonly stream: TavixStream<TItem>;
}

interface Waiter {
  readonly raw: boolean;
  resolve(result: IteratorResult<unknown>): void;
  reject(error: unknown): void;
}

interface Subscriber<TItem> {
  readonly observer: StreamObserver<TItem>;
  closed: boolean;
}

const DONE: IteratorResult<never> = Object.freeze({ done: true, value: undefined });
/** Taken once per item handed out, so made once. */
const CONSUMED: StreamAction = Object.freeze({ type: "consumed", listening: true });

/** The consumer side of a server stream: items under credit flow control. */
export class TavixStream<TItem> implements AsyncIterableIterator<TItem> {
  readonly id: bigint;
  readonly #host: StreamHost;
  readonly #itemCodec: BodyParser<TItem>;
  readonly #eventSubscription: boolean;
  readonly #window: number;
  #state: StreamState = initialStreamState;
  #queue: Uint8Array[] = [];
  readonly #waiters: Waiter[] = [];
  readonly #subscribers = new Set<Subscriber<TItem>>();
  #deliveryScheduled = false;
  /** Changes when cancel clears the subscribers, so a delivery batch in progress stops. */
  #epoch = 0;

  constructor(
    host: StreamHost,
    id: bigint,
    itemCodec: BodyParser<TItem>,
    eventSubscription: boolean,
    window: number,
  ) {
    this.#host = host;
    this.id = id;
    this.#itemCodec = itemCodec;
    this.#eventSubscription = eventSubscription;
    this.#window = window;
  }

  get status(): StreamState["status"] {
    return this.#state.status;
  }

  [Symbol.asyncIterator](): this {
    return this;
  }

  next(): Promise<IteratorResult<TItem>> {
    try {
      this.#useMode("iterator");
      this.#start(this.#window);
      return this.#pull(false) as Promise<IteratorResult<TItem>>;
    } catch (error) {
      return Promise.reject(error);
    }
  }

  async return(): Promise<IteratorResult<TItem>> {
    await this.cancel();
    return DONE;
  }

  encoded(options: { bufferedItems?: number } = {}): EncodedStream<TItem> {
    const buffered = options.bufferedItems ?? this.#window;
    if (!Number.isSafeInteger(buffered) || buffered < 1 || buffered > this.#window) {
      throw new TavixRangeError(
        "ENCODED_WINDOW",
        "Encoded stream window must be within the configured subscription window",
      );
    }
    this.#useMode("encoded");
    const encoded: EncodedStream<TItem> = {
      [Symbol.asyncIterator]: () => encoded,
      next: () => {
        this.#start(buffered);
        return this.#pull(true) as Promise<IteratorResult<Uint8Array>>;
      },
      return: async () => {
        await this.cancel();
        return DONE;
      },
      cancel: () => this.cancel(),
      decode: (bytes) => this.#itemCodec.parse(bytes),
    };
    return Object.freeze(encoded);
  }

  subscribe(observer: StreamObserver<TItem>): StreamSubscription {
    this.#useMode("subscription");
    const subscriber: Subscriber<TItem> = { observer, closed: false };
    this.#subscribers.add(subscriber);
    if (this.#state.started) this.#dispatch({ type: "listen" });
    else this.#start(this.#window);
    this.#scheduleDelivery();
    return Object.freeze({
      get closed() {
        return subscriber.closed;
      },
      unsubscribe: () => this.#unsubscribe(subscriber),
    });
  }

  /** Ends the stream from the client side. */
  cancel(): Promise<void> {
    this.#queue = [];
    this.#clearSubscribers();
    if (this.#state.status !== "open") return Promise.resolve();
    this.#dispatch({ type: "cancel" });
    return this.#host.cancelStream(this.id);
  }

  /** The client cancelled the stream itself. */
  cancelledByClient(): void {
    this.#dispatch({ type: "cancel" });
  }

  receiveItem(sequence: bigint, body: Uint8Array): void {
    this.#dispatch({ type: "item", sequence }, body);
  }

  receiveEnd(sequence: bigint): void {
    this.#dispatch({ type: "end", sequence });
  }

  receiveError(sequence: bigint, body: Uint8Array): void {
    let error: unknown;
    try {
      error = decodeErrorBody(body);
    } catch (decoding) {
      this.disconnect(decoding);
      return;
    }
    this.#dispatch({ type: "remoteError", sequence, error });
  }

  /** The connection ended: queued items are dropped and every consumer gets the error. */
  disconnect(error: unknown): void {
    this.#queue = [];
    this.#dispatch({ type: "fail", error });
  }

  #useMode(mode: Exclude<ConsumerMode, "none">): void {
    if (this.#state.mode !== "none" && this.#state.mode !== mode) {
      throw new TavixError("STREAM_MODE", "Tavix streams cannot mix consumer modes");
    }
    this.#dispatch({ type: "mode", mode });
  }

  #start(credit: number): void {
    if (!this.#state.started) this.#dispatch({ type: "start", credit });
  }

  #dispatch(action: StreamAction, body?: Uint8Array): void {
    const before = this.#state;
    const { state, effects } = reduceStream(before, action);
    this.#state = state;
    for (const effect of effects) {
      if (effect.type === "grant") this.#grant(effect.count);
      else if (effect.type === "sendCancel") this.#sendCancel();
      else if (body) this.#accept(body);
    }
    if (before.status === "open" && state.status !== "open") this.#closed();
  }

  #grant(count: number): void {
    this.#host.grantStreamCredit(this.id, count).catch((error: unknown) => {
      this.#queue = [];
      this.#dispatch({ type: "fail", error });
      this.#host.cancelStream(this.id).catch((cancelError: unknown) => {
        raiseAsync(
          new TavixAggregateError(
            "STREAM_CREDIT_CANCEL",
            [error, cancelError],
            "Tavix stream credit and cancellation failed",
          ),
        );
      });
    });
  }

  #sendCancel(): void {
    this.#host.cancelStream(this.id).catch(raiseAsync);
  }

  #accept(body: Uint8Array): void {
    const waiter = this.#waiters.shift();
    if (waiter) this.#handOut(waiter, body);
    else {
      this.#queue.push(body);
      this.#scheduleDelivery();
    }
  }

  #handOut(waiter: Waiter, body: Uint8Array): void {
    let value: unknown;
    try {
      value = waiter.raw ? body : this.#itemCodec.parse(body);
    } catch (error) {
      waiter.reject(this.#decodingFailed(error));
      return;
    }
    waiter.resolve({ done: false, value });
    this.#dispatch(CONSUMED);
  }

  #pull(raw: boolean): Promise<IteratorResult<unknown>> {
    return new Promise((resolve, reject) => {
      const waiter: Waiter = { raw, resolve, reject };
      const body = this.#queue.shift();
      if (body) this.#handOut(waiter, body);
      else if (this.#state.status === "failed") reject(this.#state.error);
      else if (this.#state.status === "complete") resolve(DONE);
      else this.#waiters.push(waiter);
    });
  }

  /** A parse failure drops the queue, fails the stream and cancels it. */
  #decodingFailed(error: unknown): unknown {
    const earlier = this.#state.status === "failed" ? [this.#state.error] : [];
    const failure = joinErrors("STREAM_DECODING", "Tavix stream decoding and termination failed", [
      error,
      ...earlier,
    ]);
    const wasOpen = this.#state.status === "open";
    this.#queue = [];
    this.#dispatch({ type: "undecodable", error: failure });
    if (wasOpen) this.#sendCancel();
    return failure;
  }

  #closed(): void {
    const waiters = this.#waiters.splice(0);
    for (const waiter of waiters) {
      if (this.#state.status === "failed") waiter.reject(this.#state.error);
      else waiter.resolve(DONE);
    }
    this.#scheduleDelivery();
  }

  #scheduleDelivery(): void {
    if (this.#deliveryScheduled || this.#subscribers.size === 0) return;
    if (this.#queue.length === 0 && this.#state.status === "open") return;
    this.#deliveryScheduled = true;
    queueMicrotask(() => this.#deliver());
  }

  #deliver(): void {
    this.#deliveryScheduled = false;
    const epoch = this.#epoch;
    const failures: unknown[] = [];
    const call = (run: () => void): void => {
      try {
        run();
      } catch (error) {
        failures.push(error);
      }
    };
    const batch = this.#queue.length;
    for (let i = 0; i < batch && epoch === this.#epoch; i++) {
      const active = [...this.#subscribers];
      if (active.length === 0) break;
      const body = this.#queue.shift();
      if (!body) break;
      let item: TItem;
      try {
        item = this.#itemCodec.parse(body);
      } catch (error) {
        this.#decodingFailed(error);
        break;
      }
      for (const subscriber of active) {
        if (!subscriber.closed) call(() => subscriber.observer.next?.(item));
      }
      this.#dispatch({ type: "consumed", listening: this.#subscribers.size > 0 });
    }
    if (epoch === this.#epoch && this.#queue.length === 0 && this.#state.status !== "open") {
      const { status, error } = this.#state;
      for (const subscriber of [...this.#subscribers]) {
        this.#subscribers.delete(subscriber);
        subscriber.closed = true;
        if (status === "failed") call(() => subscriber.observer.error?.(error));
        else call(() => subscriber.observer.complete?.());
      }
    }
    if (failures.length > 0) {
      raiseAsync(joinErrors("OBSERVER_FAILED", "Tavix observer callbacks failed", failures));
    }
    this.#scheduleDelivery();
  }

  #unsubscribe(subscriber: Subscriber<TItem>): void {
    if (subscriber.closed) return;
    subscriber.closed = true;
    this.#subscribers.delete(subscriber);
    if (this.#subscribers.size === 0 && this.#eventSubscription) this.cancel().catch(raiseAsync);
  }

  #clearSubscribers(): void {
    this.#epoch++;
    for (const subscriber of this.#subscribers) subscriber.closed = true;
    this.#subscribers.clear();
  }
}
