import {
  clearRequest,
  createSnapshot,
  forgetEntryValue,
  readEntryData,
  type AdmissionTicket,
  type CommitStart,
  type QueryEntry,
  type ResponseRecord,
} from "./query-entry";
import { reduceEntryState, type QueryEntryAction } from "./query-entry-state";
import { QueryIndex } from "./query-filter";
import { needsRecord, ResponseRecords } from "./query-response-records";
import { supersededError, type QueryRuntime } from "./query-runtime";
import { checkStorable, writeEntryValue } from "./query-storage";
import type { QueryFilter, QueryLease, QueryResponseOptions, QuerySnapshot } from "./query-types";

/** What the entries need of the client that owns them. */
export interface EntriesHost {
  disposed(): boolean;
  /** Recomputes the timer for a changed entry. */
  reschedule(entry: QueryEntry): void;
  /** Starts a background fetch that swallows its failure. */
  refetch(entry: QueryEntry): void;
  reportReleaseError(error: unknown): void;
}

/** The entries of one client: their values, records, state changes and notifications. */
export class QueryEntries {
  readonly index = new QueryIndex();
  readonly records: ResponseRecords;
  readonly #runtime: QueryRuntime;
  readonly #now: () => number;
  readonly #lifetimeNow: () => number;
  readonly #host: EntriesHost;

  constructor(runtime: QueryRuntime, now: () => number, lifetimeNow: () => number, host: EntriesHost) {
    this.#runtime = runtime;
    this.#now = now;
    this.#lifetimeNow = lifetimeNow;
    this.#host = host;
    this.records = new ResponseRecords((error) => host.reportReleaseError(error));
  }

  select(filter: QueryFilter | undefined): QueryEntry[] {
    return this.index.select(filter, (entry) => this.isStale(entry));
  }

  /** A lease that keeps the entry's current value from being released; undefined without a value. */
  lease<TData>(entry: QueryEntry): QueryLease<TData> | undefined {
    if (entry.record) this.expireIfDue(entry.record);
    if (!entry.state.hasData) return undefined;
    const data = readEntryData(entry) as TData;
    const record = entry.record;
    if (record) this.records.retain(record);
    let released = false;
    const checkNotExpired = (): void => {
      if (record) this.checkNotExpired(record);
    };
    const unref = (): void => {
      if (record) this.records.unref(record);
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

  releaseUnheld(entry: QueryEntry, value: unknown, release: ((data: unknown) => void) | undefined): void {
    if (!release || entry.record?.data === value || (entry.state.hasData && entry.value === value)) return;
    this.records.call(release, value);
  }

  ticket(entry: QueryEntry): AdmissionTicket {
    entry.admissionGeneration += 1;
    return {
      generation: entry.admissionGeneration,
      revision: entry.revision,
      controller: new AbortController(),
    };
  }

  admissible(entry: QueryEntry, ticket: AdmissionTicket): boolean {
    return (
      !this.#host.disposed() &&
      this.index.holds(entry) &&
      entry.admissionGeneration === ticket.generation &&
      entry.revision === ticket.revision &&
      !ticket.controller.signal.aborted
    );
  }

  /** Throws the abort reason of a ticket that may no longer commit. */
  #admit(entry: QueryEntry, ticket: AdmissionTicket): void {
    if (this.admissible(entry, ticket)) return;
    if (!ticket.controller.signal.aborted) ticket.controller.abort(supersededError());
    throw ticket.controller.signal.reason;
  }

  commit(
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
      this.releaseUnheld(entry, value, options.release);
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
        record = this.records.create(entry, value, options, deadline, (failed, error) =>
          this.#onObservedFailure(failed, error),
        );
        try {
          this.#admit(entry, ticket);
        } catch (error) {
          this.records.dropCache(record);
          throw error;
        }
      }
    }
    const now = this.#now();
    this.batch(() => {
      writeEntryValue(entry, value, this.#runtime);
      entry.record = record;
      this.dispatch(entry, { type: "committed", now, staleTime: entry.staleTime, validUntil });
      if (entry.subscribers.size === 0) entry.gcAt = now + entry.gcTime;
      if (start.request) clearRequest(entry, start.request);
      this.notify(entry);
    });
    if (previous && previous !== record) this.records.dropCache(previous);
    for (const waiter of [...entry.waiters]) {
      if (waiter.revision > entry.revision) continue;
      entry.waiters.delete(waiter);
      waiter.resolve();
    }
    const stored = readEntryData(entry);
    this.#host.reschedule(entry);
    return stored;
  }

  #onObservedFailure(record: ResponseRecord, error: unknown): void {
    const entry = record.entry;
    if (
      this.#host.disposed() ||
      record.released ||
      record.expired ||
      entry.record !== record ||
      !this.index.holds(entry)
    ) {
      return;
    }
    this.recordError(entry, error, true);
  }

  /** Records a failure on the entry and gives the error that callers see. */
  recordError(entry: QueryEntry, failure: unknown, dropValue: boolean): unknown {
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
        this.#host.disposed() ||
        !this.index.holds(entry) ||
        entry.revision !== revision ||
        entry.notificationRevision !== notificationRevision;
      if (changed) return error;
    }
    const dropped = drop ? entry.record : undefined;
    this.batch(() => {
      if (drop) {
        forgetEntryValue(entry);
        entry.record = undefined;
      }
      this.dispatch(entry, { type: "failed", error, dropValue: drop });
      if (entry.subscribers.size === 0) entry.gcAt = this.#now() + entry.gcTime;
      this.notify(entry);
    });
    if (dropped) this.records.dropCache(dropped);
    this.rejectWaiters(entry, error);
    this.#host.reschedule(entry);
    return error;
  }

  rejectWaiters(entry: QueryEntry, error: unknown): void {
    const waiters = [...entry.waiters];
    entry.waiters.clear();
    for (const waiter of waiters) waiter.reject(error);
  }

  isStale(entry: QueryEntry): boolean {
    const { state } = entry;
    return !state.hasData || state.invalidated || state.staleAt <= this.#now();
  }

  remove(entry: QueryEntry): void {
    this.index.remove(entry);
    forgetEntryValue(entry);
    this.dispatch(entry, { type: "removed" });
    entry.admissionGeneration += 1;
    this.rejectWaiters(entry, supersededError());
    const request = entry.request;
    if (request) {
      clearRequest(entry, request);
      request.controller.abort();
    }
    const record = entry.record;
    entry.record = undefined;
    if (record) this.records.dropCache(record);
  }

  snapshot(entry: QueryEntry): QuerySnapshot {
    const record = entry.record;
    return createSnapshot(entry, this.isStale(entry), () => {
      if (record) this.checkNotExpired(record);
    });
  }

  dispatch(entry: QueryEntry, action: QueryEntryAction): void {
    entry.state = reduceEntryState(entry.state, action);
  }

  /** Applies an action, if any, and notifies, in one batch. */
  update(entry: QueryEntry, action?: QueryEntryAction): void {
    this.batch(() => {
      if (action) this.dispatch(entry, action);
      this.notify(entry);
    });
  }

  /** Calls every subscriber with one snapshot; a newer notification stops an older one. */
  notify(entry: QueryEntry): void {
    entry.notificationRevision += 1;
    const revision = entry.notificationRevision;
    if (entry.subscribers.size === 0) return;
    const snapshot = this.snapshot(entry);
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
  batch(work: () => void): void {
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

  expireIfDue(record: ResponseRecord): void {
    if (!record.expired && !record.released && record.deadline <= this.#lifetimeNow())
      this.expireRecord(record);
  }

  checkNotExpired(record: ResponseRecord): void {
    this.expireIfDue(record);
    if (record.expired) throw supersededError();
  }

  expireRecord(record: ResponseRecord): void {
    const entry = record.entry;
    const current = !this.#host.disposed() && entry.record === record && this.index.holds(entry);
    if (!this.records.expire(record)) return;
    this.records.dropCache(record);
    if (!current) return;
    this.batch(() => {
      forgetEntryValue(entry);
      entry.record = undefined;
      this.dispatch(entry, { type: "expired", fetching: entry.request !== undefined });
      this.notify(entry);
    });
    if (entry.subscribers.size > 0) this.#host.refetch(entry);
    this.#host.reschedule(entry);
  }
}
