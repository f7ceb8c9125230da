import {
  abortError,
  BroadcastTimeoutError,
  CONNECTION_CHANGED,
  COORDINATOR_DISPOSED,
  DOMAIN_REQUIRED,
  SESSION_REQUIRED,
} from "./errors";

/** How long a broadcast mutation waits for the server's event. */
export const BROADCAST_TIMEOUT_MS = 15_000;

interface Wait {
  readonly generation: number;
  readonly afterSequence: bigint | null;
  readonly actorUserId: number;
  readonly domains: ReadonlySet<string>;
  readonly resolve: () => void;
  readonly reject: (error: unknown) => void;
  timeout: ReturnType<typeof setTimeout> | undefined;
}

/** Resolves once the cache entries of these domains of an event hold values read after it. */
export type DomainRefresh = (domains: readonly string[]) => Promise<unknown>;

export interface InvalidationCoordinator {
  run<T>(domains: readonly string[], action: () => Promise<T> | T): Promise<T>;
  observe(sequence: bigint, actorUserId: number, domains: readonly string[], refreshed: DomainRefresh): void;
  setGeneration(generation: number): void;
  dispose(): void;
}

/** Pairs mutations with the invalidation events that announce them. */
export function createInvalidationCoordinator(currentUserId: () => number | null): InvalidationCoordinator {
  let generation = 0;
  let lastSequence: bigint | null = null;
  const waits = new Set<Wait>();

  const remove = (wait: Wait): boolean => {
    if (!waits.delete(wait)) return false;
    clearTimeout(wait.timeout);
    return true;
  };
  const rejectAll = (message: string): void => {
    for (const wait of [...waits]) {
      remove(wait);
      wait.reject(abortError(message));
    }
  };

  async function run<T>(domains: readonly string[], action: () => Promise<T> | T): Promise<T> {
    if (domains.length === 0) throw new TypeError(DOMAIN_REQUIRED);
    const actorUserId = currentUserId();
    if (actorUserId === null) throw new Error(SESSION_REQUIRED);
    let wait!: Wait;
    const arrived = new Promise<void>((resolve, reject) => {
      wait = {
        generation,
        afterSequence: lastSequence,
        actorUserId,
        domains: new Set(domains),
        resolve,
        reject,
        timeout: undefined,
      };
    });
    waits.add(wait);
    wait.timeout = setTimeout(() => {
      if (remove(wait)) wait.reject(new BroadcastTimeoutError());
    }, BROADCAST_TIMEOUT_MS);
    try {
      const [result] = await Promise.all([Promise.resolve().then(action), arrived]);
      return result;
    } finally {
      remove(wait);
      // A failed action leaves the wait unobserved; its later rejection has nobody to tell.
      arrived.catch(() => undefined);
    }
  }

  function observe(
    sequence: bigint,
    actorUserId: number,
    domains: readonly string[],
    refreshed: DomainRefresh,
  ): void {
    lastSequence = sequence === 0n ? null : sequence;
    for (const wait of [...waits]) {
      if (wait.generation !== generation || wait.actorUserId !== actorUserId) continue;
      const later = sequence === 0n || wait.afterSequence === null || sequence > wait.afterSequence;
      const named = domains.filter((domain) => wait.domains.has(domain));
      if (!later || named.length === 0) continue;
      remove(wait);
      // Only the domains the mutation named: a broad domain in the same event (every select's lookup)
      // refreshes in the background without holding the mutation back.
      refreshed(named).then(wait.resolve, wait.reject);
    }
  }

  function setGeneration(next: number): void {
    if (next === generation) return;
    generation = next;
    // Sequences are the old connection's: a server that restarted counts its events afresh.
    lastSequence = null;
    rejectAll(CONNECTION_CHANGED);
  }

  return Object.freeze({ run, observe, setGeneration, dispose: () => rejectAll(COORDINATOR_DISPOSED) });
}
