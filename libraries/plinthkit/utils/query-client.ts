import {
  checkDuration,
  checkResponseStorage,
  checkSameReactivity,
  checkSharedDefinition,
  checkTags,
  createEntry,
  createSnapshot,
  forgetEntryValue,
  inheritResponseOptions,
  readEntryData,
  resolveReactivity,
  storeDefinition,
  type AdmissionTicket,
  type CommitStart,
  type QueryEntry,
  type ResponseRecord,
} from "./query-entry";
import { reduceEntryState, type QueryEntryAction } from "./query-entry-state";
import { QueryIndex } from "./query-filter";
import { QueryRequests } from "./query-requests";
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

const ignore = (): void => undefined;

function logReleaseError(error: unknown): void {
  console.error("Unable to release cached response", error);
}

/** The platform's own reason for an abort that gives none. */
function platformAbortReason(): unknown {
  return AbortSignal.abort().reason;
}

/**
 * The one cache of server reads: keyed, tagged, deduplicated, refetched when invalidated.
 *
 * Registration, commits, failures, invalidation, expiry and the timer stay in this one class because they
 * share its private state (entries, records, the timer) and must keep each other's invariants; the request
 * lifecycle, entry state, storage, filters and refetch triggers live in their own modules.
 */
export class QueryClient {
  readonly #index = new QueryIndex();
  readonly #records: ResponseRecords;
  readonly #timer = new QueryTimer(() => this.#onTimer());
  readonly #runtime: QueryRuntime;
  readonly #requests: QueryRequests;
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
    this.#requests = new QueryRequests({
      client: this,
      inactiveRequestTimeout: this.#inactiveRequestTimeout,
      now: this.#now,
      lifetimeNow: this.#lifetimeNow,
      holds: (entry) => this.#index.holds(entry),
      ticket: (entry) => this.#ticket(entry),
      admissible: (entry, ticket) => this.#admissible(entry, ticket),
      commit: (entry, value, ticket, options, start) => this.#commit(entry, value, ticket, options, start),
      recordError: (entry, error) => this.#recordError(entry, error, false),
      dispatch: (entry, action) => this.#dispatch(entry, action),
      update: (entry, action) => this.#update(entry, action),
      reschedule: (entry) => this.#reschedule(entry),
      refetch: (entry) => void this.#fetchEntry(entry, false).catch(ignore),
      reportError: (error) => this.#runtime.reportError(error),
      releaseUnheld: (entry, value, release) => this.#releaseUnheld(entry, value, release),
    });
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
    if (!entry?.state.hasData) return undefined;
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
    const response = inheritResponseOptions(options as QueryResponseOptions<unknown>, existing?.definition);
    checkResponseStorage(response, reactivity);
    const { staleTime, gcTime } = this.#resolveTimes(options, existing);
    const entry = existing ?? createEntry(keyText, key, reactivity, staleTime, gcTime);
    if (!existing) this.#index.add(entry);
    if (tags) this.#index.replaceTags(entry, tags);
    entry.staleTime = staleTime;
    entry.gcTime = gcTime;
    this.#requests.drop(entry, undefined);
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
    if (!entry?.state.hasData) return undefined;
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
        this.#requests.cancel(entry, undefined);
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
    const { staleTime, gcTime } = this.#resolveTimes(definition, existing);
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
    this.#dispatch(entry, { type: "registered", now, staleTime });
    return entry;
  }

  /** The given times, else those of the entry's definition, else the client's. */
  #resolveTimes(
    given: { staleTime?: number; gcTime?: number },
    existing: QueryEntry | undefined,
  ): { staleTime: number; gcTime: number } {
    const inherited = existing?.definition ? existing : undefined;
    const staleTime = checkDuration("staleTime", given.staleTime) ?? inherited?.staleTime ?? this.#staleTime;
    return {
      staleTime: this.#invalidationOnly ? Number.POSITIVE_INFINITY : staleTime,
      gcTime: checkDuration("gcTime", given.gcTime) ?? inherited?.gcTime ?? this.#gcTime,
    };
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
    return this.#requests.start(entry, outer);
  }

  #releaseUnheld(entry: QueryEntry, value: unknown, release: ((data: unknown) => void) | undefined): void {
    if (!release || entry.record?.data === value || (entry.state.hasData && entry.value === value)) return;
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
      this.#dispatch(entry, { type: "committed", now, staleTime: entry.staleTime, validUntil });
      if (entry.subscribers.size === 0) entry.gcAt = now + entry.gcTime;
      if (start.request) this.#requests.clear(entry, start.request);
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
      }
      this.#dispatch(entry, { type: "failed", error, dropValue: drop });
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
        this.#dispatch(entry, { type: "invalidated" });
        if (cancelInFlight) this.#requests.drop(entry, undefined);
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
    const { state } = entry;
    return !state.hasData || state.invalidated || state.staleAt <= this.#now();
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
    this.#dispatch(entry, { type: "removed" });
    entry.admissionGeneration += 1;
    this.#rejectWaiters(entry, supersededError());
    const request = entry.request;
    if (request) {
      this.#requests.clear(entry, request);
      request.controller.abort();
    }
    const record = entry.record;
    entry.record = undefined;
    if (record) this.#records.dropCache(record);
  }

  // Snapshots and notification

  #snapshot(entry: QueryEntry): QuerySnapshot {
    const record = entry.record;
    return createSnapshot(entry, this.#isStale(entry), () => {
      if (record) this.#checkNotExpired(record);
    });
  }

  #dispatch(entry: QueryEntry, action: QueryEntryAction): void {
    entry.state = reduceEntryState(entry.state, action);
  }

  /** Applies an action, if any, and notifies, in one batch. */
  #update(entry: QueryEntry, action?: QueryEntryAction): void {
    this.#batch(() => {
      if (action) this.#dispatch(entry, action);
      this.#notify(entry);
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
      this.#dispatch(entry, { type: "expired", fetching: entry.request !== undefined });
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
      if (!entry.state.stalenessAnnounced) due = Math.min(due, entry.state.staleAt);
      if (!entry.state.validityEndHandled) due = Math.min(due, entry.state.validUntil);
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
      if (!entry.state.stalenessAnnounced && entry.state.staleAt <= now) {
        this.#update(entry, { type: "staleness-announced" });
      }
      if (!entry.state.validityEndHandled && entry.state.validUntil <= now) {
        this.#dispatch(entry, { type: "validity-end-handled" });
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
