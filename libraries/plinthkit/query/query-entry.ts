import type { QueryKey } from "./query-key";
import type { QueryStore } from "./query-runtime";
import { initialEntryState, type QueryEntryState } from "./query-entry-state";
import type {
  QueryDefinition,
  QueryListener,
  QueryReactivity,
  QueryResponseOptions,
  QuerySnapshot,
} from "./query-types";

export interface ResolvedReactivity {
  readonly kind: "identity" | "fine-grained";
  readonly rowKey: string | null;
  readonly merge: boolean;
}

/** A fetched value that someone must release, with its holders and its validity. */
export interface ResponseRecord {
  readonly data: unknown;
  readonly entry: QueryEntry;
  readonly release: ((data: unknown) => void) | undefined;
  readonly expire: ((data: unknown) => void) | undefined;
  stopWatching: (() => void) | undefined;
  /** One for the cache while it holds the value, one per lease. */
  refs: number;
  cacheHeld: boolean;
  /** On the monotonic clock; never moves later. */
  deadline: number;
  expired: boolean;
  released: boolean;
}

/** The first definition registered for a key, without its times. */
export interface StoredDefinition extends QueryResponseOptions<unknown> {
  readonly key: QueryKey;
  readonly query: QueryDefinition["query"];
  readonly requestSignal: QueryDefinition["requestSignal"];
  readonly retainDataOnError: QueryDefinition["retainDataOnError"];
}

export interface QueryRequest {
  readonly controller: AbortController;
  readonly revision: number;
  readonly promise: Promise<unknown>;
  /** Stops listening to the definition's request signal. */
  readonly detach: () => void;
}

/** The right of one fetch or write to commit, while nothing newer happened to its entry. */
export interface AdmissionTicket {
  readonly generation: number;
  readonly revision: number;
  readonly controller: AbortController;
}

/** When a value's request started, on both clocks. */
export interface CommitStart {
  readonly startedAt: number;
  readonly startedLifetime: number;
  readonly request?: QueryRequest;
}

export interface RevisionWaiter {
  readonly revision: number;
  readonly resolve: () => void;
  readonly reject: (error: unknown) => void;
}

export interface QueryEntry {
  readonly keyText: string;
  readonly key: QueryKey;
  readonly reactivity: ResolvedReactivity;
  readonly subscribers: Set<QueryListener>;
  readonly waiters: Set<RevisionWaiter>;
  tags: Set<string>;
  /** The value itself, unless a store holds it. */
  value: unknown;
  store: QueryStore | undefined;
  definition: StoredDefinition | undefined;
  staleTime: number;
  gcTime: number;
  record: ResponseRecord | undefined;
  /** Changed only through its reducer. */
  state: QueryEntryState;
  gcAt: number;
  revision: number;
  notificationRevision: number;
  admissionGeneration: number;
  request: QueryRequest | undefined;
  refetchAfterObsolete: boolean;
}

export function createEntry(
  keyText: string,
  key: QueryKey,
  reactivity: ResolvedReactivity,
  staleTime: number,
  gcTime: number,
): QueryEntry {
  return {
    keyText,
    key,
    reactivity,
    subscribers: new Set(),
    waiters: new Set(),
    tags: new Set(),
    value: undefined,
    store: undefined,
    definition: undefined,
    staleTime,
    gcTime,
    record: undefined,
    state: initialEntryState,
    gcAt: Number.POSITIVE_INFINITY,
    revision: 0,
    notificationRevision: 0,
    admissionGeneration: 0,
    request: undefined,
    refetchAfterObsolete: false,
  };
}

/** The value readers see: the store's view for fine-grained storage. */
export function readEntryData(entry: QueryEntry): unknown {
  if (!entry.state.hasData) return undefined;
  return entry.store ? entry.store.data : entry.value;
}

/** The entry as subscribers see it now; reading `data` first runs `checkData`. */
export function createSnapshot(entry: QueryEntry, stale: boolean, checkData: () => void): QuerySnapshot {
  const data = readEntryData(entry);
  const { state } = entry;
  return Object.freeze({
    get data(): unknown {
      checkData();
      return data;
    },
    hasData: state.hasData,
    status: state.status,
    fetching: entry.request !== undefined,
    stale,
    error: state.error,
    updatedAt: state.updatedAt,
  });
}

/** Forgets the entry's request, if it is this one. */
export function clearRequest(entry: QueryEntry, request: QueryRequest): void {
  if (entry.request !== request) return;
  entry.request = undefined;
  request.detach();
}

/** Lets go of the stored value; the state says separately that there is none. */
export function forgetEntryValue(entry: QueryEntry): void {
  entry.value = undefined;
  entry.store = undefined;
}

export function resolveReactivity(reactivity: QueryReactivity | undefined): ResolvedReactivity {
  if (reactivity === undefined || reactivity === "fine-grained") {
    return { kind: "fine-grained", rowKey: null, merge: false };
  }
  if (reactivity === "identity") return { kind: "identity", rowKey: null, merge: false };
  return { kind: "fine-grained", rowKey: reactivity.key, merge: reactivity.merge === true };
}

export function checkSameReactivity(entry: QueryEntry, reactivity: ResolvedReactivity): void {
  const current = entry.reactivity;
  if (
    current.kind !== reactivity.kind ||
    current.rowKey !== reactivity.rowKey ||
    current.merge !== reactivity.merge
  ) {
    throw new Error(`Query key ${entry.keyText} was reused with incompatible reactivity`);
  }
}

/** Release, observation and expiration follow one value, so they need it stored unchanged. */
export function checkResponseStorage(
  options: QueryResponseOptions<unknown>,
  reactivity: ResolvedReactivity,
): void {
  if (reactivity.kind === "identity") return;
  if (options.release) throw new TypeError("Leased query responses require identity storage");
  if (options.observeFailure) throw new TypeError("Observed query responses require identity storage");
  if (options.expire) throw new TypeError("Expiring query responses require identity storage");
}

function sameTags(given: readonly string[], tags: ReadonlySet<string>): boolean {
  const set = new Set(given);
  return set.size === tags.size && [...set].every((tag) => tags.has(tag));
}

/** Checks a later definition of an existing key against the one the entry keeps. */
export function checkSharedDefinition(
  entry: QueryEntry,
  definition: QueryDefinition,
  staleTime: number,
  gcTime: number,
): void {
  const stored = entry.definition;
  if (stored && (entry.staleTime !== staleTime || entry.gcTime !== gcTime)) {
    throw new Error("Queries sharing a key must share cache policy; use one definition or a distinct key");
  }
  checkResponseStorage(definition, entry.reactivity);
  if (!stored) return;
  const mismatch = (what: string): Error => new Error(`Queries sharing a key must share ${what}`);
  if (definition.release != null && definition.release !== stored.release)
    throw mismatch("response ownership");
  if (definition.observeFailure !== stored.observeFailure) throw mismatch("response observation");
  if (definition.validFor !== stored.validFor) throw mismatch("response validity");
  if (definition.expire !== stored.expire) throw mismatch("response expiration");
  if (definition.retainDataOnError !== stored.retainDataOnError) throw mismatch("error retention policy");
  if (definition.tags !== undefined && !sameTags(definition.tags, entry.tags)) throw mismatch("tags");
}

/** The given response options, else those of the entry's definition. */
export function inheritResponseOptions(
  own: QueryResponseOptions<unknown>,
  stored: StoredDefinition | undefined,
): QueryResponseOptions<unknown> {
  return {
    release: own.release ?? stored?.release,
    validFor: own.validFor ?? stored?.validFor,
    observeFailure: own.observeFailure ?? stored?.observeFailure,
    expire: own.expire ?? stored?.expire,
  };
}

export function storeDefinition(definition: QueryDefinition): StoredDefinition {
  return Object.freeze({
    key: definition.key,
    query: definition.query,
    requestSignal: definition.requestSignal,
    release: definition.release,
    observeFailure: definition.observeFailure,
    validFor: definition.validFor,
    expire: definition.expire,
    retainDataOnError: definition.retainDataOnError,
  });
}

/** Throws unless every tag is a non-empty string; gives the tags as they are. */
export function checkTags(tags: readonly string[] | undefined): readonly string[] {
  if (tags === undefined) return [];
  if (!Array.isArray(tags) || tags.some((tag) => typeof tag !== "string" || tag === "")) {
    throw new TypeError("Query tags must be non-empty strings");
  }
  return tags;
}

/** Throws unless a duration is a non-negative number (positive infinity allowed unless `finite`). */
export function checkDuration<T extends number | undefined>(name: string, value: T, finite = false): T {
  if (value === undefined) return value;
  if (typeof value !== "number" || Number.isNaN(value) || value < 0 || (finite && !Number.isFinite(value))) {
    throw new RangeError(`${name} must be a non-negative number`);
  }
  return value;
}
