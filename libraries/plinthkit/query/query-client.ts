import {
  checkDuration,
  checkResponseStorage,
  checkSameReactivity,
  checkSharedDefinition,
  checkTags,
  createEntry,
  inheritResponseOptions,
  readEntryData,
  resolveReactivity,
  storeDefinition,
  type QueryEntry,
} from "./query-entry";
import { QueryEntries } from "./query-entries";
import { hashQueryKey, type QueryKey } from "./query-key";
import { listenForRefetchTriggers, scheduleIdleTask } from "./query-refetch-triggers";
import { QueryRequests } from "./query-requests";
import { plainQueryRuntime, supersededError, type QueryRuntime } from "./query-runtime";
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

/** The one cache of server reads: keyed, tagged, deduplicated, refetched when invalidated. */
export class QueryClient {
  readonly #entries: QueryEntries;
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
    this.#entries = new QueryEntries(runtime, this.#now, this.#lifetimeNow, {
      disposed: () => this.#disposed,
      reschedule: (entry) => this.#reschedule(entry),
      refetch: (entry) => void this.#fetchEntry(entry, false).catch(ignore),
      reportReleaseError: (error) => this.#reportReleaseError(error),
    });
    this.#requests = new QueryRequests(this.#entries, {
      client: this,
      inactiveRequestTimeout: this.#inactiveRequestTimeout,
      now: this.#now,
      lifetimeNow: this.#lifetimeNow,
      reschedule: (entry) => this.#reschedule(entry),
      refetch: (entry) => void this.#fetchEntry(entry, false).catch(ignore),
      reportError: (error) => this.#runtime.reportError(error),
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
    return this.#entries.index.entries.size;
  }

  /** The entry as subscribers see it, or undefined without an entry. */
  getSnapshot<TData = unknown>(key: QueryKey): QuerySnapshot<TData> | undefined {
    const entry = this.#find(key);
    if (!entry) return undefined;
    if (entry.record) this.#entries.expireIfDue(entry.record);
    return this.#entries.snapshot(entry) as QuerySnapshot<TData>;
  }

  /** The entry's value, or undefined. */
  getData<TData = unknown>(key: QueryKey): TData | undefined {
    return this.getSnapshot<TData>(key)?.data;
  }

  /** A lease that keeps the current value from being released; undefined without a value. */
  acquireData<TData = unknown>(key: QueryKey): QueryLease<TData> | undefined {
    const entry = this.#find(key);
    return entry ? this.#entries.lease<TData>(entry) : undefined;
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
      subscriber(this.#entries.snapshot(entry));
    } catch (error) {
      this.#leave(entry, subscriber);
      throw error;
    }
    if (this.#entries.isStale(entry)) this.#fetchEntry(entry, false).catch(ignore);
    this.#reschedule(entry);
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      this.#leave(entry, subscriber);
    };
  }

  /** Registers the definition and resolves to its value, fetching unless a fresh one is held. */
  fetch<TData>(
    definition: QueryDefinition<TData, QueryClient>,
    options: { force?: boolean } = {},
  ): Promise<TData> {
    this.#assertLive();
    const entry = this.#register(definition as QueryDefinition);
    return this.#fetchEntry(entry, options.force === true) as Promise<TData>;
  }

  /** Fetches what is missing or stale without waiting for anyone to use it. */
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

  /** Fetches an existing entry when it is stale. */
  refresh(key: QueryKey): Promise<unknown> {
    return this.#fetchExisting(key, false);
  }

  /** Fetches an existing entry again. */
  refetch(key: QueryKey): Promise<unknown> {
    return this.#fetchExisting(key, true);
  }

  /** Writes a value as if fetched and returns the stored value. */
  setData<TData>(key: QueryKey, data: TData, options: QuerySetDataOptions<TData> = {}): TData {
    this.#assertLive();
    const keyText = hashQueryKey(key);
    const existing = this.#entries.index.entries.get(keyText);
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
    if (!existing) this.#entries.index.add(entry);
    if (tags) this.#entries.index.replaceTags(entry, tags);
    entry.staleTime = staleTime;
    entry.gcTime = gcTime;
    this.#requests.drop(entry, undefined);
    const now = this.#now();
    if (entry.subscribers.size === 0) entry.gcAt = now + gcTime;
    const ticket = this.#entries.ticket(entry);
    return this.#entries.commit(entry, data, ticket, response, {
      startedAt: now,
      startedLifetime: this.#lifetimeNow(),
    }) as TData;
  }

  /** Writes `updater(current)` when the entry holds a value. */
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
    this.#entries.batch(() => {
      for (const entry of selected) {
        this.#entries.rejectWaiters(entry, supersededError());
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
    for (const entry of removable) this.#entries.remove(entry);
    return removable.length;
  }

  /** Replaces the tags of an existing entry. */
  setTags(key: QueryKey, tags: readonly string[]): void {
    this.#assertLive();
    const checked = checkTags(tags);
    const entry = this.#find(key);
    if (entry) this.#entries.index.replaceTags(entry, checked);
  }

  /** Stops listening, expires every value that can expire and removes every entry. */
  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#stopTriggers();
    this.#timer.clear();
    for (const record of [...this.#entries.records.live]) this.#entries.expireRecord(record);
    for (const entry of [...this.#entries.index.entries.values()]) {
      entry.subscribers.clear();
      this.#entries.remove(entry);
    }
  }

  // Registration

  #register(definition: QueryDefinition): QueryEntry {
    if (typeof definition?.query !== "function") throw new TypeError("A query function is required");
    const keyText = hashQueryKey(definition.key);
    const reactivity = resolveReactivity(definition.reactivity);
    const existing = this.#entries.index.entries.get(keyText);
    if (existing) checkSameReactivity(existing, reactivity);
    const { staleTime, gcTime } = this.#resolveTimes(definition, existing);
    const entry = existing ?? createEntry(keyText, definition.key, reactivity, staleTime, gcTime);
    checkSharedDefinition(entry, definition, staleTime, gcTime);
    const tags = checkTags(definition.tags);
    if (!existing) this.#entries.index.add(entry);
    entry.definition ??= storeDefinition(definition);
    entry.staleTime = staleTime;
    entry.gcTime = gcTime;
    const now = this.#now();
    if (entry.subscribers.size === 0 && !entry.request) entry.gcAt = now + gcTime;
    this.#entries.index.addTags(entry, tags);
    this.#entries.dispatch(entry, { type: "registered", now, staleTime });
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
    if (target.record) this.#entries.expireIfDue(target.record);
    const entry = this.#entries.index.entries.get(target.keyText);
    if (!entry) return Promise.reject(supersededError());
    const definition = entry.definition;
    if (!definition) return Promise.reject(new Error("The query has no fetch definition"));
    if (!force) {
      if (entry.request) return entry.request.promise;
      if (!this.#entries.isStale(entry)) {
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
        this.#entries.rejectWaiters(entry, reason);
        this.#reschedule(entry);
        return Promise.reject(reason);
      }
      outer = signal;
    }
    return this.#requests.start(entry, outer);
  }

  // Committing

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
    this.#entries.batch(() => {
      for (const entry of selected) {
        const refetch = refetchActive && entry.subscribers.size > 0 && entry.definition !== undefined;
        entry.revision += 1;
        this.#entries.dispatch(entry, { type: "invalidated" });
        if (cancelInFlight) this.#requests.drop(entry, undefined);
        else if (refetch && entry.request) entry.refetchAfterObsolete = true;
        this.#entries.notify(entry);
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
    return this.#entries.index.entries.get(hashQueryKey(key));
  }

  #select(filter: QueryFilter | undefined): QueryEntry[] {
    return this.#entries.index.select(filter, (entry) => this.#entries.isStale(entry));
  }

  #leave(entry: QueryEntry, listener: QueryListener): void {
    if (
      !entry.subscribers.delete(listener) ||
      entry.subscribers.size > 0 ||
      !this.#entries.index.holds(entry)
    )
      return;
    entry.gcAt = this.#now() + (entry.request ? this.#inactiveRequestTimeout : entry.gcTime);
    this.#reschedule(entry);
  }

  // Snapshots and notification

  // Expiration and the timer

  #reschedule(only?: QueryEntry): void {
    if (this.#disposed) return;
    const now = this.#now();
    let due = Number.POSITIVE_INFINITY;
    for (const entry of only ? [only] : [...this.#entries.index.entries.values()]) {
      if (!this.#entries.index.holds(entry)) continue;
      if (entry.subscribers.size === 0) {
        if (entry.gcAt <= now) this.#entries.remove(entry);
        else due = Math.min(due, entry.gcAt);
        continue;
      }
      if (!entry.state.stalenessAnnounced) due = Math.min(due, entry.state.staleAt);
      if (!entry.state.validityEndHandled) due = Math.min(due, entry.state.validUntil);
    }
    const lifetimeNow = this.#lifetimeNow();
    for (const record of this.#entries.records.live) {
      due = Math.min(due, Math.max(now, now + (record.deadline - lifetimeNow)));
    }
    this.#timer.schedule(due, now);
  }

  #onTimer(): void {
    if (this.#disposed) return;
    const lifetimeNow = this.#lifetimeNow();
    for (const record of [...this.#entries.records.live]) {
      if (record.deadline <= lifetimeNow) this.#entries.expireRecord(record);
    }
    const now = this.#now();
    for (const entry of [...this.#entries.index.entries.values()]) {
      if (!this.#entries.index.holds(entry)) continue;
      if (entry.subscribers.size === 0) {
        if (entry.gcAt <= now) this.#entries.remove(entry);
        continue;
      }
      if (!entry.state.stalenessAnnounced && entry.state.staleAt <= now) {
        this.#entries.update(entry, { type: "staleness-announced" });
      }
      if (!entry.state.validityEndHandled && entry.state.validUntil <= now) {
        this.#entries.dispatch(entry, { type: "validity-end-handled" });
        this.#fetchEntry(entry, false).catch(ignore);
      }
    }
    this.#reschedule();
  }

  #refetchPass(): void {
    if (this.#disposed) return;
    for (const entry of [...this.#entries.index.entries.values()]) {
      if (entry.subscribers.size > 0 && entry.definition && this.#entries.isStale(entry)) {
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
