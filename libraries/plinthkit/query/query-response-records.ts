import type { QueryEntry, ResponseRecord } from "./query-entry";
import type { QueryResponseOptions } from "./query-types";

/** Whether a value needs a record: someone must release, watch or expire it. */
export function needsRecord(options: QueryResponseOptions<unknown>): boolean {
  return Boolean(options.release || options.observeFailure || options.expire);
}

/** The records of values that must be released, with their reference counts. */
export class ResponseRecords {
  /** Records not yet released nor expired. */
  readonly live = new Set<ResponseRecord>();
  readonly #report: (error: unknown) => void;

  constructor(report: (error: unknown) => void) {
    this.#report = report;
  }

  /**
   * Records a value held by the cache and starts watching it. A failure reported while watching starts
   * makes this throw it; a later one goes to `onFailure`.
   */
  create(
    entry: QueryEntry,
    data: unknown,
    options: QueryResponseOptions<unknown>,
    deadline: number,
    onFailure: (record: ResponseRecord, error: unknown) => void,
  ): ResponseRecord {
    const record: ResponseRecord = {
      data,
      entry,
      release: options.release,
      expire: options.expire,
      stopWatching: undefined,
      refs: 1,
      cacheHeld: true,
      deadline,
      expired: false,
      released: false,
    };
    this.live.add(record);
    if (!options.observeFailure) return record;
    let starting = true;
    let early: { error: unknown } | undefined;
    try {
      record.stopWatching = options.observeFailure(data, (error) => {
        if (starting) early ??= { error };
        else onFailure(record, error);
      });
    } catch (error) {
      early ??= { error };
    }
    starting = false;
    if (early) {
      this.dropCache(record);
      throw early.error;
    }
    return record;
  }

  /** Adds a lease's reference. */
  retain(record: ResponseRecord): void {
    record.refs += 1;
  }

  /** Drops one reference; the last one stops watching and releases the value. */
  unref(record: ResponseRecord): void {
    if (record.released) return;
    record.refs -= 1;
    if (record.refs > 0) return;
    record.released = true;
    this.live.delete(record);
    this.stopWatching(record);
    if (record.release) this.call(record.release, record.data);
  }

  /** Drops the cache's own reference, once. */
  dropCache(record: ResponseRecord): void {
    if (!record.cacheHeld) return;
    record.cacheHeld = false;
    this.unref(record);
  }

  stopWatching(record: ResponseRecord): void {
    const stop = record.stopWatching;
    record.stopWatching = undefined;
    if (stop) this.call(stop, undefined);
  }

  /** Marks a record expired and tells its owner; true when it was not expired yet. */
  expire(record: ResponseRecord): boolean {
    if (record.expired || record.released) return false;
    record.expired = true;
    this.live.delete(record);
    this.stopWatching(record);
    if (record.expire) this.call(record.expire, record.data);
    return true;
  }

  /** Calls owner code whose failure must not break the cache. */
  call<T>(callback: (data: T) => void, data: T): void {
    try {
      callback(data);
    } catch (error) {
      this.#report(error);
    }
  }
}
