interface Subscription {
  readonly callback: (entry: ResizeObserverEntry) => void;
  latest: ResizeObserverEntry | undefined;
  frame: number | undefined;
  active: boolean;
}

let observer: ResizeObserver | undefined;
const subscriptions = new Map<Element, Set<Subscription>>();

function deliver(entries: ResizeObserverEntry[]): void {
  for (const entry of entries) {
    for (const sub of subscriptions.get(entry.target) ?? []) {
      sub.latest = entry;
      // Several resizes within one frame reach the callback once, with the latest size.
      sub.frame ??= requestAnimationFrame(() => {
        sub.frame = undefined;
        if (sub.active && sub.latest) sub.callback(sub.latest);
      });
    }
  }
}

/** Follows an element's size through the document's one resize observer, at most once per frame. */
export function observeResize(
  element: Element,
  callback: (entry: ResizeObserverEntry) => void,
): { unsubscribe(): void } {
  observer ??= new ResizeObserver(deliver);
  const sub: Subscription = { callback, latest: undefined, frame: undefined, active: true };
  let subs = subscriptions.get(element);
  if (!subs) {
    subs = new Set();
    subscriptions.set(element, subs);
    observer.observe(element);
  }
  subs.add(sub);
  return Object.freeze({
    unsubscribe: () => {
      if (!sub.active) return;
      sub.active = false;
      if (sub.frame !== undefined) cancelAnimationFrame(sub.frame);
      sub.frame = undefined;
      const set = subscriptions.get(element);
      set?.delete(sub);
      if (set?.size === 0) {
        subscriptions.delete(element);
        observer?.unobserve(element);
      }
    },
  });
}
