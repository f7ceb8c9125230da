import type { QueryClient } from "@vantrel/plinthkit";
import { serverQueryTag } from "../tavix/serverQueryKey";
import { domainTags, invalidationDomains } from "./invalidationDomains";
import type { DomainRefresh, InvalidationCoordinator } from "./invalidationCoordinator";

/** One invalidation event with its domain names already read as text. */
export interface InvalidationEvent {
  readonly sequence: bigint;
  readonly actorUserId: number;
  readonly domains: readonly string[];
}

/** An open subscription: its events, and how to cancel it. */
export interface InvalidationStream {
  readonly events: AsyncIterable<InvalidationEvent>;
  cancel(): void;
}

export interface InvalidationListenerOptions {
  readonly open: () => Promise<InvalidationStream>;
  readonly queryClient: QueryClient;
  readonly coordinator: InvalidationCoordinator;
}

export const RESUBSCRIBE_BASE_MS = 250;
export const RESUBSCRIBE_MAX_MS = 5000;

const invalidateEverything = (queryClient: QueryClient): Promise<unknown> =>
  queryClient.invalidateAndWait({ tags: [serverQueryTag] }).catch(() => undefined);

/**
 * Invalidates the tags of `domains`, each once, and tells when the entries of some of those domains are
 * refreshed: a tag shared by two domains is waited for by both.
 */
function invalidateDomains(queryClient: QueryClient, domains: readonly string[]): DomainRefresh {
  const byTag = new Map<string, Promise<unknown>>();
  for (const domain of domains) {
    const fresh = domainTags([domain]).filter((tag) => !byTag.has(tag));
    if (fresh.length === 0) continue;
    const refreshed = queryClient.invalidateAndWait({ tags: fresh }).catch(() => undefined);
    for (const tag of fresh) byTag.set(tag, refreshed);
  }
  return (named) => Promise.all(domainTags(named).map((tag) => byTag.get(tag)));
}

/**
 * Follows the server's invalidation stream for one client until stopped: resubscribes with a growing
 * delay, and invalidates everything whenever events may have been missed.
 */
export function startInvalidationListener(options: InvalidationListenerOptions): () => void {
  const { queryClient, coordinator } = options;
  let stopped = false;
  let stream: InvalidationStream | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let wake: (() => void) | null = null;
  let lastSequence: bigint | null = null;

  const handle = (event: InvalidationEvent): void => {
    const known = event.domains.filter((domain) => invalidationDomains.has(domain));
    const gap = lastSequence !== null && event.sequence !== lastSequence + 1n;
    const full = event.sequence === 0n || gap || known.length === 0 || known.length !== event.domains.length;
    let refreshed: DomainRefresh;
    if (full) {
      const everything = invalidateEverything(queryClient);
      refreshed = () => everything;
    } else {
      refreshed = invalidateDomains(queryClient, known);
    }
    coordinator.observe(event.sequence, event.actorUserId, known, refreshed);
    lastSequence = event.sequence === 0n ? null : event.sequence;
  };

  const loop = async (): Promise<void> => {
    let waits = 0;
    let resubscription = false;
    while (!stopped) {
      try {
        const opened = await options.open();
        if (stopped) {
          opened.cancel();
          return;
        }
        stream = opened;
        if (resubscription) {
          lastSequence = null;
          await invalidateEverything(queryClient);
        }
        for await (const event of opened.events) {
          if (stopped) return;
          waits = 0;
          handle(event);
        }
      } catch (error) {
        if (stopped) return;
        console.error("Vantrel cache invalidation stream ended", error);
      }
      stream = null;
      if (stopped) return;
      resubscription = true;
      const delay = Math.min(RESUBSCRIBE_BASE_MS * 2 ** waits, RESUBSCRIBE_MAX_MS);
      waits += 1;
      await new Promise<void>((resolve) => {
        wake = resolve;
        timer = setTimeout(resolve, delay);
      });
      wake = null;
    }
  };
  void loop();

  return () => {
    stopped = true;
    clearTimeout(timer);
    wake?.();
    stream?.cancel();
    stream = null;
  };
}
