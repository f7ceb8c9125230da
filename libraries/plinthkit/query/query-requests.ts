import {
  clearRequest,
  type AdmissionTicket,
  type CommitStart,
  type QueryEntry,
  type QueryRequest,
} from "./query-entry";
import type { QueryEntries } from "./query-entries";
import { supersededError } from "./query-runtime";
import type { QueryResponseOptions } from "./query-types";

/** What the request lifecycle needs of the client besides its entries. */
export interface RequestHost {
  /** Handed to query functions. */
  readonly client: unknown;
  readonly inactiveRequestTimeout: number;
  now(): number;
  lifetimeNow(): number;
  reschedule(entry: QueryEntry): void;
  /** Starts a background fetch that swallows its failure. */
  refetch(entry: QueryEntry): void;
  reportError(error: unknown): void;
}

interface Settle {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

const ignore = (): void => undefined;

function isPromiseLike(value: unknown): value is PromiseLike<unknown> {
  return (
    (typeof value === "object" || typeof value === "function") &&
    value !== null &&
    typeof (value as { then?: unknown }).then === "function"
  );
}

/** Starts, settles and aborts the one request in flight of each entry. */
export class QueryRequests {
  readonly #entries: QueryEntries;
  readonly #host: RequestHost;

  constructor(entries: QueryEntries, host: RequestHost) {
    this.#entries = entries;
    this.#host = host;
  }

  /** Starts a request that replaces the one in flight; its query runs in a later microtask. */
  start(entry: QueryEntry, outer: AbortSignal | undefined): Promise<unknown> {
    const host = this.#host;
    const entries = this.#entries;
    const ticket = entries.ticket(entry);
    const { controller } = ticket;
    this.drop(entry, undefined);
    const start = { startedAt: host.now(), startedLifetime: host.lifetimeNow() };
    if (entry.subscribers.size === 0) entry.gcAt = start.startedAt + host.inactiveRequestTimeout;
    entries.dispatch(entry, { type: "request-started" });
    entry.refetchAfterObsolete = false;
    let settle: Settle = { resolve: ignore, reject: ignore };
    const promise = new Promise<unknown>((resolve, reject) => {
      settle = { resolve, reject };
    });
    // Callers learn of an abort at once, even from a query function that ignores its signal.
    controller.signal.addEventListener("abort", () => settle.reject(controller.signal.reason), {
      once: true,
    });
    const onOuterAbort = (): void => {
      if (entry.request === request) this.cancel(entry, outer?.reason);
    };
    outer?.addEventListener("abort", onOuterAbort, { once: true });
    const request: QueryRequest = {
      controller,
      revision: ticket.revision,
      promise,
      detach: () => outer?.removeEventListener("abort", onOuterAbort),
    };
    entry.request = request;
    entries.update(entry);
    host.reschedule(entry);
    queueMicrotask(() => this.#run(entry, request, ticket, { ...start, request }, settle));
    return promise;
  }

  /** Aborts the request in flight without telling subscribers. */
  drop(entry: QueryEntry, reason: unknown): void {
    const request = entry.request;
    if (!request) return;
    clearRequest(entry, request);
    this.#entries.dispatch(entry, { type: "request-ended" });
    if (reason === undefined) request.controller.abort();
    else request.controller.abort(reason);
  }

  /** Aborts the request in flight and tells subscribers. */
  cancel(entry: QueryEntry, reason: unknown): void {
    if (!entry.request) return;
    this.drop(entry, reason);
    this.#entries.update(entry);
  }

  #run(
    entry: QueryEntry,
    request: QueryRequest,
    ticket: AdmissionTicket,
    start: CommitStart,
    settle: Settle,
  ): void {
    const { signal } = request.controller;
    const definition = entry.definition;
    if (signal.aborted || !definition) return;
    let result: unknown;
    try {
      result = definition.query({ key: entry.key, signal, client: this.#host.client });
    } catch (error) {
      this.#failed(entry, request, error, settle);
      return;
    }
    if (isPromiseLike(result)) {
      result.then(
        (value) => this.#succeeded(entry, request, ticket, start, settle, value),
        (error: unknown) => this.#failed(entry, request, error, settle),
      );
    } else {
      this.#succeeded(entry, request, ticket, start, settle, result);
    }
  }

  #succeeded(
    entry: QueryEntry,
    request: QueryRequest,
    ticket: AdmissionTicket,
    start: CommitStart,
    settle: Settle,
    value: unknown,
  ): void {
    const entries = this.#entries;
    const options: QueryResponseOptions<unknown> = entry.definition ?? {};
    if (entry.request !== request || request.controller.signal.aborted) {
      entries.releaseUnheld(entry, value, options.release);
      this.#discard(request);
      return;
    }
    if (entry.revision !== request.revision) {
      this.#endObsolete(entry, request);
      entries.releaseUnheld(entry, value, options.release);
      return;
    }
    try {
      settle.resolve(entries.commit(entry, value, ticket, options, start));
    } catch (error) {
      // A refused admission already rejected the callers with its abort reason.
      if (!entries.admissible(entry, ticket)) return;
      clearRequest(entry, request);
      settle.reject(entries.recordError(entry, error, false));
    }
  }

  #failed(entry: QueryEntry, request: QueryRequest, error: unknown, settle: Settle): void {
    const host = this.#host;
    const entries = this.#entries;
    if (entry.request !== request || request.controller.signal.aborted) {
      if (error !== this.#discard(request)) host.reportError(error);
      return;
    }
    if (entry.revision !== request.revision) {
      host.reportError(error);
      this.#endObsolete(entry, request);
      return;
    }
    clearRequest(entry, request);
    settle.reject(entries.recordError(entry, error, false));
  }

  /** Ends a request whose entry was invalidated while it ran: its result is discarded. */
  #endObsolete(entry: QueryEntry, request: QueryRequest): void {
    const host = this.#host;
    const entries = this.#entries;
    clearRequest(entry, request);
    entries.update(entry, { type: "request-ended" });
    request.controller.abort(supersededError());
    if (entry.refetchAfterObsolete) {
      entry.refetchAfterObsolete = false;
      if (entry.subscribers.size > 0 && entry.definition && entries.index.holds(entry)) host.refetch(entry);
    }
    host.reschedule(entry);
  }

  /** Aborts a request the cache no longer wants; gives the reason its callers were rejected with. */
  #discard(request: QueryRequest): unknown {
    if (!request.controller.signal.aborted) request.controller.abort(supersededError());
    return request.controller.signal.reason;
  }
}
