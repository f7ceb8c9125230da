import {
  checkDuration,
  checkResponseStorage,
  checkSameReactivity,
  checkSharedDefinition,
  checkTags,
  createEntry,
  forgetEntryValue,
  readEntryData,
  resolveReactivity,
  storeDefinition,
  type QueryEntry,
  type QueryRequest,
  type ResponseRecord,
} from "./query-entry";
import { QueryIndex } from "./query-filter";
import { hashQueryKey, type QueryKey } from "./query-key";
import { listenForRefetchTriggers, scheduleIdleTask } from "./query-refetch-triggers";
import { needsRecord, ResponseRecords } from "./query-response-records";
import { plainQueryRuntime, supersededError, type QueryRuntime } from "./query-runtime";
import { checkStorable, writeEntryValue } from "./query-storage";
import { QueryTimer } from "./query-timer";
import type {
  QueryClientOptions,
  QueryDefinition,
  QueryFilter,
  QueryInvalidateOptions,
  QueryLease,
  QueryListener,
  QueryResponseOptions,
  QuerySetDataOptions,
  QuerySnapshot,
} from "./query-types";

const DEFAULT_GC_TIME = 300_000;
const DEFAULT_INACTIVE_REQUEST_TIMEOUT = 60_000;
const DEFAULT_FOCUS_THROTTLE = 5_000;

interface AdmissionTicket {
  readonly generation: number;
  readonly revision: number;
  readonly controller: AbortController;
}

interface CommitStart {
  readonly startedAt: number;
  readonly startedLifetime: number;
  readonly request?: QueryRequest;
}

interface Settle {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

const ignore = (): void => undefined;

function logReleaseError(error: unknown): void {
  console.error("Unable to release cached response", error);
}

function isPromiseLike(value: unknown): value is PromiseLike<unknown> {
  return (
    (typeof value === "object" || typeof value === "function") &&
    value !== null &&
    typeof (value as { then?: unknown }).then === "function"
  );
}

/** The platform's own reason for an abort that gives none. */
function platformAbortReason(): unknown {
  return AbortSignal.abort().reason;
}

/** The one cache of server reads: keyed, tagged, deduplicated, refetched when invalidated. */
export class QueryClient {
  readonly #index = new QueryIndex();
  readonly #records: ResponseRecords;
  readonly #timer = new QueryTimer(() => this.#onTimer());
  readonly #runtime: QueryRuntime;
  readonly #staleTime: number;
  readonly #gcTime: number;
  readonly #inactiveRequestTimeout: number;
  readonly #invalidationOnly: boolean;
  readonly #onReleaseError: (error: unknown) => void;
  readonly #now: () => number;
  readonly #lifetimeNow: () => number;
  readonly #stopTriggers: () => void;
  #disposed = false;

  constructor(options: QueryClientOptions = {}, runtime: QueryRuntime = plainQueryRuntime) {
    this.#runtime = runtime;
    this.#invalidationOnly = options.invalidationOnly === true;
    const staleTime = checkDuration("staleTime", options.staleTime) ?? Number.POSITIVE_INFINITY;
    this.#staleTime = this.#invalidationOnly ? Number.POSITIVE_INFINITY : staleTime;
    this.#gcTime = checkDuration("gcTime", options.gcTime) ?? DEFAULT_GC_TIME;
    this.#inactiveRequestTimeout =
      checkDuration("inactiveRequestTimeout", options.inactiveRequestTimeout) ??
      DEFAULT_INACTIVE_REQUEST_TIMEOUT;
    const throttle = checkDuration("focusThrottle", options.focusThrottle, true) ?? DEFAULT_FOCUS_THROTTLE;
    this.#onReleaseError = options.onReleaseError ?? logReleaseError;
    this.#now = options.now ?? (() => Date.now());
    this.#lifetimeNow = options.lifetimeNow ?? (() => performance.now());
    this.#records = new ResponseRecords((error) => this.#reportReleaseError(error));
    this.#stopTriggers = listenForRefetchTriggers({
      environment: runtime.environment(),
      onFocus: !this.#invalidationOnly && options.refetchOnWindowFocus !== false,
      onReconnect: !this.#invalidationOnly && options.refetchOnReconnect !== false,
      throttle,
      now: this.#now,
      scheduleBackgroundTask: options.scheduleBackgroundTask ?? scheduleIdleTask,
      pass: () => this.#refetchPass(),
    });
  }

  /** The number of entries. */
  get size(): number {
    return this.#index.entries.size;
  }

  getSnapshot<TData = unknown>(key: QueryKey): QuerySnapshot<TData> | undefined {
    const entry = this.#find(key);
    if (!entry) return undefined;
    if (entry.record) this.#expireIfDue(entry.record);
    return this.#snapshot(entry) as QuerySnapshot<TData>;
  }

  getData<TData = unknown>(key: QueryKey): TData | undefined {
    return this.getSnapshot<TData>(key)?.data;
  }

  /** A lease that keeps the current value from being released; undefined without a value. */
  acquireData<TData = unknown>(key: QueryKey): QueryLease<TData> | undefined {
    const entry = this.#find(key);
    if (entry?.record) this.#expireIfDue(entry.record);
    if (!entry?.hasData) return undefined;
    const data = readEntryData(entry) as TData;
    const record = entry.record;
    if (record) this.#records.retain(record);
    let released = false;
    const checkNotExpired = (): void => {
      if (record) this.#checkNotExpired(record);
    };
    const unref = (): void => {
      if (record) this.#records.unref(record);
    };
    return Object.freeze({
      get data(): TData {
        if (released) throw new Error("The query response lease has been released");
        checkNotExpired();
        return data;
      },
      release(): void {
        if (released) return;
        released = true;
        unref();
      },
    });
  }

  /** Registers the definition, calls `listener` now and on every change, and fetches what is missing. */
  subscribe<TData>(
    definition: QueryDefinition<TData, QueryClient>,
    listener: QueryListener<TData>,
  ): () => void {
    this.#assertLive();
    const entry = this.#register(definition as QueryDefinition);
    const subscriber = listener as QueryListener;
    entry.subscribers.add(subscriber);
    entry.gcAt = Number.POSITIVE_INFINITY;
    try {
      subscriber(this.#snapshot(entry));
    } catch (error) {
      this.#leave(entry, subscriber);
      throw error;
    }
    if (this.#isStale(entry)) this.#fetchEntry(entry, false).catch(ignore);
    this.#reschedule(entry);
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      this.#leave(entry, subscriber);
    };
  }

  fetch<TData>(
    definition: QueryDefinition<TData, QueryClient>,
    options: { force?: boolean } = {},
  ): Promise<TData> {
    this.#assertLive();
    const entry = this.#register(definition as QueryDefinition);
    return this.#fetchEntry(entry, options.force === true) as Promise<TData>;
  }

  prefetch<TData>(definition: QueryDefinition<TData, QueryClient>): Promise<undefined> {
    this.#assertLive();
    const entry = this.#register(definition as QueryDefinition);
    const promise = this.#fetchEntry(entry, false);
    const request = entry.request;
    return promise.then(
      () => undefined,
      (error: unknown) => {
        if (request && request.controller.signal.aborted && error === request.controller.signal.reason) {
          return undefined;
        }
        throw error;
      },
    );
  }

  refresh(key: QueryKey): Promise<unknown> {
    return this.#fetchExisting(key, false);
  }

  refetch(key: QueryKey): Promise<unknown> {
    return this.#fetchExisting(key, true);
  }

  /** Writes a value as if fetched and returns the stored value. */
  setData<TData>(key: QueryKey, data: TData, options: QuerySetDataOptions<TData> = {}): TData {
    this.#assertLive();
    const keyText = hashQueryKey(key);
    const existing = this.#index.entries.get(keyText);
    const reactivity =
      options.reactivity === undefined && existing
        ? existing.reactivity
        : resolveReactivity(options.reactivity);
    if (existing) checkSameReactivity(existing, reactivity);
    const tags = options.tags === undefined ? undefined : checkTags(options.tags);
    const stored = existing?.definition;
    const own = options as QueryResponseOptions<unknown>;
    const response: QueryResponseOptions<unknown> = {
      release: own.release ?? stored?.release,
      validFor: own.validFor ?? stored?.validFor,
      observeFailure: own.observeFailure ?? stored?.observeFailure,
      expire: own.expire ?? stored?.expire,
    };
    checkResponseStorage(response, reactivity);
    const staleTime = this.#invalidationOnly
      ? Number.POSITIVE_INFINITY
      : (checkDuration("staleTime", options.staleTime) ?? (stored ? existing.staleTime : this.#staleTime));
    const gcTime = checkDuration("gcTime", options.gcTime) ?? (stored ? existing.gcTime : this.#gcTime);
    const entry = existing ?? createEntry(keyText, key, reactivity, staleTime, gcTime);
    if (!existing) this.#index.add(entry);
    if (tags) this.#index.replaceTags(entry, tags);
    entry.staleTime = staleTime;
    entry.gcTime = gcTime;
    this.#dropRequest(entry, undefined);
    const now = this.#now();
    if (entry.subscribers.size === 0) entry.gcAt = now + gcTime;
    const ticket = this.#ticket(entry);
    return this.#commit(entry, data, ticket, response, {
      startedAt: now,
      startedLifetime: this.#lifetimeNow(),
    }) as TData;
  }

  updateData<TData>(key: QueryKey, updater: (current: TData) => TData): TData | undefined {
    const entry = this.#find(key);
    if (!entry?.hasData) return undefined;
    return this.setData(key, updater(readEntryData(entry) as TData));
  }

  /** Marks the selected entries stale and refetches the subscribed ones; returns how many were selected. */
  invalidate(filter?: QueryFilter, options: QueryInvalidateOptions = {}): number {
    return this.#invalidate(filter, options, false).count;
  }

  /** Invalidates, then resolves once every refetched subscribed entry holds a value of the new revision. */
  invalidateAndWait(filter?: QueryFilter, options: QueryInvalidateOptions = {}): Promise<number> {
    const { count, waits } = this.#invalidate(filter, options, true);
    return Promise.all(waits).then(() => count);
  }

  /** Aborts the requests of the selected entries; returns their number. */
  cancel(filter?: QueryFilter): number {
    this.#assertLive();
    const selected = this.#select(filter);
    this.#batch(() => {
      for (const entry of selected) {
        this.#rejectWaiters(entry, supersededError());
        this.#cancelRequest(entry, undefined);
      }
    });
    for (const entry of selected) this.#reschedule(entry);
    return selected.length;
  }

  /** Removes the selected entries that have no subscribers; returns how many were removed. */
  evict(filter?: QueryFilter): number {
    this.#assertLive();
    const removable = this.#select(filter).filter((entry) => entry.subscribers.size === 0);
    for (const entry of removable) this.#remove(entry);
    return removable.length;
  }

  setTags(key: QueryKey, tags: readonly string[]): void {
    this.#assertLive();
    const checked = checkTags(tags);
    const entry = this.#find(key);
    if (entry) this.#index.replaceTags(entry, checked);
  }

  /** Stops listening, expires every value that can expire and removes every entry. */
  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#stopTriggers();
    this.#timer.clear();
    for (const record of [...this.#records.live]) this.#expireRecord(record);
    for (const entry of [...this.#index.entries.values()]) {
      entry.subscribers.clear();
      this.#remove(entry);
    }
  }

  // Registration

  #register(definition: QueryDefinition): QueryEntry {
    if (typeof definition?.query !== "function") throw new TypeError("A query function is required");
    const keyText = hashQueryKey(definition.key);
    const reactivity = resolveReactivity(definition.reactivity);
    const existing = this.#index.entries.get(keyText);
    if (existing) checkSameReactivity(existing, reactivity);
    const inherited = existing?.definition ? existing : undefined;
    const staleTime = this.#invalidationOnly
      ? Number.POSITIVE_INFINITY
      : (checkDuration("staleTime", definition.staleTime) ?? inherited?.staleTime ?? this.#staleTime);
    const gcTime = checkDuration("gcTime", definition.gcTime) ?? inherited?.gcTime ?? this.#gcTime;
    const entry = existing ?? createEntry(keyText, definition.key, reactivity, staleTime, gcTime);
    checkSharedDefinition(entry, definition, staleTime, gcTime);
    const tags = checkTags(definition.tags);
    if (!existing) this.#index.add(entry);
    entry.definition ??= storeDefinition(definition);
    entry.staleTime = staleTime;
    entry.gcTime = gcTime;
    const now = this.#now();
    if (entry.subscribers.size === 0 && !entry.request) entry.gcAt = now + gcTime;
    this.#index.addTags(entry, tags);
    if (entry.hasData && !entry.invalidated && entry.updatedAt !== null) {
      entry.staleAt = Math.min(entry.updatedAt + staleTime, entry.validUntil);
      entry.stalenessAnnounced = entry.staleAt <= now;
    }
    return entry;
  }

  // Fetching

  #fetchExisting(key: QueryKey, force: boolean): Promise<unknown> {
    this.#assertLive();
    const entry = this.#find(key);
    if (!entry?.definition) return Promise.resolve(undefined);
    return this.#fetchEntry(entry, force);
  }

  #fetchEntry(target: QueryEntry, force: boolean): Promise<unknown> {
    if (target.record) this.#expireIfDue(target.record);
    const entry = this.#index.entries.get(target.keyText);
    if (!entry) return Promise.reject(supersededError());
    const definition = entry.definition;
    if (!definition) return Promise.reject(new Error("The query has no fetch definition"));
    if (!force) {
      if (entry.request) return entry.request.promise;
      if (!this.#isStale(entry)) {
        const data = readEntryData(entry);
        this.#reschedule(entry);
        return Promise.resolve(data);
      }
    }
    let outer: AbortSignal | undefined;
    if (definition.requestSignal) {
      const signal = definition.requestSignal();
      if (!signal || signal.aborted) {
        const reason = signal ? signal.reason : platformAbortReason();
        // Waiters for a new value would otherwise wait for a request that never starts.
        this.#rejectWaiters(entry, reason);
        this.#reschedule(entry);
        return Promise.reject(reason);
      }
      outer = signal;
    }
    return this.#startRequest(entry, outer);
  }

  #startRequest(entry: QueryEntry, outer: AbortSignal | undefined): Promise<unknown> {
    const ticket = this.#ticket(entry);
    const { controller } = ticket;
    this.#dropRequest(entry, undefined);
    const start = { startedAt: this.#now(), startedLifetime: this.#lifetimeNow() };
    if (entry.subscribers.size === 0) entry.gcAt = start.startedAt + this.#inactiveRequestTimeout;
    entry.status = entry.hasData ? "success" : "pending";
    entry.error = null;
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
      if (entry.request === request) this.#cancelRequest(entry, outer?.reason);
    };
    outer?.addEventListener("abort", onOuterAbort, { once: true });
    const request: QueryRequest = {
      controller,
      revision: ticket.revision,
      promise,
      detach: () => outer?.removeEventListener("abort", onOuterAbort),
    };
    entry.request = request;
    this.#batch(() => this.#notify(entry));
    this.#reschedule(entry);
    queueMicrotask(() => this.#runQuery(entry, request, ticket, { ...start, request }, settle));
    return promise;
  }

  #runQuery(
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
      result = definition.query({ key: entry.key, signal, client: this });
    } catch (error) {
      this.#onRequestError(entry, request, error, settle);
      return;
    }
    if (isPromiseLike(result)) {
      result.then(
        (value) => this.#onRequestValue(entry, request, ticket, start, settle, value),
        (error: unknown) => this.#onRequestError(entry, request, error, settle),
      );
    } else {
      this.#onRequestValue(entry, request, ticket, start, settle, result);
    }
  }

  #onRequestValue(
    entry: QueryEntry,
    request: QueryRequest,
    ticket: AdmissionTicket,
    start: CommitStart,
    settle: Settle,
    value: unknown,
  ): void {
    const definition: QueryResponseOptions<unknown> = entry.definition ?? {};
    if (entry.request !== request || request.controller.signal.aborted) {
      this.#releaseUnheld(entry, value, definition.release);
      this.#discard(request);
      return;
    }
    if (entry.revision !== request.revision) {
      this.#endObsolete(entry, request);
      this.#releaseUnheld(entry, value, definition.release);
      return;
    }
    try {
      settle.resolve(this.#commit(entry, value, ticket, definition, start));
    } catch (error) {
      if (!this.#admissible(entry, ticket)) return;
      this.#clearRequest(entry, request);
      settle.reject(this.#recordError(entry, error, false));
    }
  }

  #onRequestError(entry: QueryEntry, request: QueryRequest, error: unknown, settle: Settle): void {
    if (entry.request !== request || request.controller.signal.aborted) {
      if (error !== this.#discard(request)) this.#runtime.reportError(error);
      return;
    }
    if (entry.revision !== request.revision) {
      this.#runtime.reportError(error);
      this.#endObsolete(entry, request);
      return;
    }
    this.#clearRequest(entry, request);
    settle.reject(this.#recordError(entry, error, false));
  }

  /** Ends a request whose entry was invalidated while it ran: its result is discarded. */
  #endObsolete(entry: QueryEntry, request: QueryRequest): void {
    this.#clearRequest(entry, request);
    this.#batch(() => {
      entry.status = entry.hasData ? "success" : "idle";
      this.#notify(entry);
    });
    request.controller.abort(supersededError());
    if (entry.refetchAfterObsolete) {
      entry.refetchAfterObsolete = false;
      if (entry.subscribers.size > 0 && entry.definition && this.#index.holds(entry)) {
        this.#fetchEntry(entry, false).catch(ignore);
      }
    }
    this.#reschedule(entry);
  }

  /** Aborts a request the cache no longer wants; gives the reason its callers were rejected with. */
  #discard(request: QueryRequest): unknown {
    if (!request.controller.signal.aborted) request.controller.abort(supersededError());
    return request.controller.signal.reason;
  }

  #clearRequest(entry: QueryEntry, request: QueryRequest): void {
    if (entry.request !== request) return;
    entry.request = undefined;
    request.detach();
  }

  /** Aborts the request in flight without telling subscribers. */
  #dropRequest(entry: QueryEntry, reason: unknown): void {
    const request = entry.request;
    if (!request) return;
    this.#clearRequest(entry, request);
    entry.status = entry.hasData ? "success" : "idle";
    if (reason === undefined) request.controller.abort();
    else request.controller.abort(reason);
  }

  /** Aborts the request in flight and tells subscribers. */
  #cancelRequest(entry: QueryEntry, reason: unknown): void {
    if (!entry.request) return;
    this.#dropRequest(entry, reason);
    this.#batch(() => this.#notify(entry));
  }

  #releaseUnheld(entry: QueryEntry, value: unknown, release: ((data: unknown) => void) | undefined): void {
    if (!release || entry.record?.data === value || (entry.hasData && entry.value === value)) return;
    this.#records.call(release, value);
  }

  // Committing

  #ticket(entry: QueryEntry): AdmissionTicket {
    entry.admissionGeneration += 1;
    return {
      generation: entry.admissionGeneration,
      revision: entry.revision,
      controller: new AbortController(),
    };
  }

  #admissible(entry: QueryEntry, ticket: AdmissionTicket): boolean {
    return (
      !this.#disposed &&
      this.#index.holds(entry) &&
      entry.admissionGeneration === ticket.generation &&
      entry.revision === ticket.revision &&
      !ticket.controller.signal.aborted
    );
  }

  /** Throws the abort reason of a ticket that may no longer commit. */
  #admit(entry: QueryEntry, ticket: AdmissionTicket): void {
    if (this.#admissible(entry, ticket)) return;
    if (!ticket.controller.signal.aborted) ticket.controller.abort(supersededError());
    throw ticket.controller.signal.reason;
  }

  #commit(
    entry: QueryEntry,
    value: unknown,
    ticket: AdmissionTicket,
    options: QueryResponseOptions<unknown>,
    start: CommitStart,
  ): unknown {
    let validity: number;
    try {
      this.#admit(entry, ticket);
      validity = options.validFor ? options.validFor(value) : Number.POSITIVE_INFINITY;
      if (!(validity >= 0)) throw new RangeError("Response validity must be non-negative milliseconds");
      this.#admit(entry, ticket);
      checkStorable(entry.reactivity, value);
    } catch (error) {
      // The value will never be stored.
      this.#releaseUnheld(entry, value, options.release);
      throw error;
    }
    const validUntil = start.startedAt + validity;
    const deadline = start.startedLifetime + validity;
    const previous = entry.record;
    let record: ResponseRecord | undefined;
    if (needsRecord(options)) {
      if (previous && previous.data === value) {
        previous.deadline = Math.min(previous.deadline, deadline);
        record = previous;
      } else {
        record = this.#records.create(entry, value, options, deadline, (failed, error) =>
          this.#onObservedFailure(failed, error),
        );
        try {
          this.#admit(entry, ticket);
        } catch (error) {
          this.#records.dropCache(record);
          throw error;
        }
      }
    }
    const now = this.#now();
    this.#batch(() => {
      writeEntryValue(entry, value, this.#runtime);
      entry.record = record;
      entry.hasData = true;
      entry.status = "success";
      entry.error = null;
      entry.updatedAt = now;
      entry.invalidated = false;
      entry.validUntil = validUntil;
      entry.staleAt = Math.min(now + entry.staleTime, validUntil);
      entry.stalenessAnnounced = entry.staleAt <= now && validUntil > now;
      entry.validityEndHandled = validUntil === Number.POSITIVE_INFINITY;
      if (entry.subscribers.size === 0) entry.gcAt = now + entry.gcTime;
      if (start.request) this.#clearRequest(entry, start.request);
      this.#notify(entry);
    });
    if (previous && previous !== record) this.#records.dropCache(previous);
    for (const waiter of [...entry.waiters]) {
      if (waiter.revision > entry.revision) continue;
      entry.waiters.delete(waiter);
      waiter.resolve();
    }
    const stored = readEntryData(entry);
    this.#reschedule(entry);
    return stored;
  }

  #onObservedFailure(record: ResponseRecord, error: unknown): void {
    const entry = record.entry;
    if (
      this.#disposed ||
      record.released ||
      record.expired ||
      entry.record !== record ||
      !this.#index.holds(entry)
    ) {
      return;
    }
    this.#recordError(entry, error, true);
  }

  /** Records a failure on the entry and gives the error that callers see. */
  #recordError(entry: QueryEntry, failure: unknown, dropValue: boolean): unknown {
    let error = failure;
    let drop = dropValue;
    const retain = entry.definition?.retainDataOnError;
    if (!drop && retain) {
      const { revision, notificationRevision } = entry;
      try {
        drop = retain(failure) === false;
      } catch (policyError) {
        error = new AggregateError([failure, policyError], "Query and retention policy failed", {
          cause: failure,
        });
        drop = true;
      }
      const changed =
        this.#disposed ||
        !this.#index.holds(entry) ||
        entry.revision !== revision ||
        entry.notificationRevision !== notificationRevision;
      if (changed) return error;
    }
    const dropped = drop ? entry.record : undefined;
    this.#batch(() => {
      if (drop) {
        forgetEntryValue(entry);
        entry.record = undefined;
        entry.updatedAt = null;
        entry.validUntil = Number.POSITIVE_INFINITY;
      }
      entry.status = "error";
      entry.error = error;
      entry.invalidated = true;
      entry.staleAt = 0;
      entry.stalenessAnnounced = true;
      if (entry.subscribers.size === 0) entry.gcAt = this.#now() + entry.gcTime;
      this.#notify(entry);
    });
    if (dropped) this.#records.dropCache(dropped);
    this.#rejectWaiters(entry, error);
    this.#reschedule(entry);
    return error;
  }

  #rejectWaiters(entry: QueryEntry, error: unknown): void {
    const waiters = [...entry.waiters];
    entry.waiters.clear();
    for (const waiter of waiters) waiter.reject(error);
  }

  // Invalidation

  #invalidate(
    filter: QueryFilter | undefined,
    options: QueryInvalidateOptions,
    wait: boolean,
  ): { count: number; waits: Promise<void>[] } {
    this.#assertLive();
    const cancelInFlight = options.cancelInFlight !== false;
    const refetchActive = options.refetchActive !== false;
    const selected = this.#select(filter);
    const queued: QueryEntry[] = [];
    const waits: Promise<void>[] = [];
    this.#batch(() => {
      for (const entry of selected) {
        const refetch = refetchActive && entry.subscribers.size > 0 && entry.definition !== undefined;
        entry.revision += 1;
        entry.invalidated = true;
        entry.staleAt = 0;
        entry.stalenessAnnounced = true;
        if (cancelInFlight) this.#dropRequest(entry, undefined);
        else if (refetch && entry.request) entry.refetchAfterObsolete = true;
        this.#notify(entry);
        if (!refetch) continue;
        if (wait) waits.push(this.#waitForRevision(entry, entry.revision));
        if (!entry.request) queued.push(entry);
      }
    });
    for (const entry of queued) this.#fetchEntry(entry, false).catch(ignore);
    for (const entry of selected) this.#reschedule(entry);
    return { count: selected.length, waits };
  }

  #waitForRevision(entry: QueryEntry, revision: number): Promise<void> {
    return new Promise((resolve, reject) => entry.waiters.add({ revision, resolve, reject }));
  }

  // Entries

  #find(key: QueryKey): QueryEntry | undefined {
    this.#assertLive();
    return this.#index.entries.get(hashQueryKey(key));
  }

  #select(filter: QueryFilter | undefined): QueryEntry[] {
    return this.#index.select(filter, (entry) => this.#isStale(entry));
  }

  #isStale(entry: QueryEntry): boolean {
    return !entry.hasData || entry.invalidated || entry.staleAt <= this.#now();
  }

  #leave(entry: QueryEntry, listener: QueryListener): void {
    if (!entry.subscribers.delete(listener) || entry.subscribers.size > 0 || !this.#index.holds(entry))
      return;
    entry.gcAt = this.#now() + (entry.request ? this.#inactiveRequestTimeout : entry.gcTime);
    this.#reschedule(entry);
  }

  #remove(entry: QueryEntry): void {
    this.#index.remove(entry);
    forgetEntryValue(entry);
    entry.admissionGeneration += 1;
    this.#rejectWaiters(entry, supersededError());
    const request = entry.request;
    if (request) {
      this.#clearRequest(entry, request);
      request.controller.abort();
    }
    const record = entry.record;
    entry.record = undefined;
    if (record) this.#records.dropCache(record);
  }

  // Snapshots and notification

  #snapshot(entry: QueryEntry): QuerySnapshot {
    const record = entry.record;
    const data = readEntryData(entry);
    const checkNotExpired = (): void => {
      if (record) this.#checkNotExpired(record);
    };
    return Object.freeze({
      get data(): unknown {
        checkNotExpired();
        return data;
      },
      hasData: entry.hasData,
      status: entry.status,
      fetching: entry.request !== undefined,
      stale: this.#isStale(entry),
      error: entry.error,
      updatedAt: entry.updatedAt,
    });
  }

  /** Calls every subscriber with one snapshot; a newer notification stops an older one. */
  #notify(entry: QueryEntry): void {
    entry.notificationRevision += 1;
    const revision = entry.notificationRevision;
    if (entry.subscribers.size === 0) return;
    const snapshot = this.#snapshot(entry);
    for (const listener of [...entry.subscribers]) {
      if (entry.notificationRevision !== revision) return;
      if (!entry.subscribers.has(listener)) continue;
      try {
        listener(snapshot);
      } catch (error) {
        this.#runtime.reportError(error);
      }
    }
  }

  /** Runs state changes in one reactive batch; a failure after the work is done is reported, not thrown. */
  #batch(work: () => void): void {
    let done = false;
    try {
      this.#runtime.batch(() => {
        work();
        done = true;
      });
    } catch (error) {
      if (!done) throw error;
      this.#runtime.reportError(error);
    }
  }

  // Expiration and the timer

  #expireIfDue(record: ResponseRecord): void {
    if (!record.expired && !record.released && record.deadline <= this.#lifetimeNow())
      this.#expireRecord(record);
  }

  #checkNotExpired(record: ResponseRecord): void {
    this.#expireIfDue(record);
    if (record.expired) throw supersededError();
  }

  #expireRecord(record: ResponseRecord): void {
    const entry = record.entry;
    const current = !this.#disposed && entry.record === record && this.#index.holds(entry);
    if (!this.#records.expire(record)) return;
    this.#records.dropCache(record);
    if (!current) return;
    this.#batch(() => {
      forgetEntryValue(entry);
      entry.record = undefined;
      entry.status = entry.request ? "pending" : "idle";
      entry.error = null;
      entry.invalidated = true;
      entry.staleAt = 0;
      entry.stalenessAnnounced = true;
      this.#notify(entry);
    });
    if (entry.subscribers.size > 0) this.#fetchEntry(entry, false).catch(ignore);
    this.#reschedule(entry);
  }

  #reschedule(only?: QueryEntry): void {
    if (this.#disposed) return;
    const now = this.#now();
    let due = Number.POSITIVE_INFINITY;
    for (const entry of only ? [only] : [...this.#index.entries.values()]) {
      if (!this.#index.holds(entry)) continue;
      if (entry.subscribers.size === 0) {
        if (entry.gcAt <= now) this.#remove(entry);
        else due = Math.min(due, entry.gcAt);
        continue;
      }
      if (!entry.stalenessAnnounced) due = Math.min(due, entry.staleAt);
      if (!entry.validityEndHandled) due = Math.min(due, entry.validUntil);
    }
    const lifetimeNow = this.#lifetimeNow();
    for (const record of this.#records.live) {
      due = Math.min(due, Math.max(now, now + (record.deadline - lifetimeNow)));
    }
    this.#timer.schedule(due, now);
  }

  #onTimer(): void {
    if (this.#disposed) return;
    const lifetimeNow = this.#lifetimeNow();
    for (const record of [...this.#records.live]) {
      if (record.deadline <= lifetimeNow) this.#expireRecord(record);
    }
    const now = this.#now();
    for (const entry of [...this.#index.entries.values()]) {
      if (!this.#index.holds(entry)) continue;
      if (entry.subscribers.size === 0) {
        if (entry.gcAt <= now) this.#remove(entry);
        continue;
      }
      if (!entry.stalenessAnnounced && entry.staleAt <= now) {
        entry.stalenessAnnounced = true;
        this.#batch(() => this.#notify(entry));
      }
      if (!entry.validityEndHandled && entry.validUntil <= now) {
        entry.validityEndHandled = true;
        this.#fetchEntry(entry, false).catch(ignore);
      }
    }
    this.#reschedule();
  }

  #refetchPass(): void {
    if (this.#disposed) return;
    for (const entry of [...this.#index.entries.values()]) {
      if (entry.subscribers.size > 0 && entry.definition && this.#isStale(entry)) {
        this.#fetchEntry(entry, false).catch(ignore);
      }
    }
  }

  // Failures

  #reportReleaseError(error: unknown): void {
    try {
      this.#onReleaseError(error);
    } catch (reportError) {
      console.error("Unable to report cached response release failure", reportError);
    }
  }

  #assertLive(): void {
    if (this.#disposed) throw new Error("QueryClient has been disposed");
  }
}
