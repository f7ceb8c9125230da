import { createRoot, type Owner } from "solid-js";
import type { WindowBuilder } from "./window-types";

/**
 * Warms the query cache for a window: the prefetch runs in a root of its own that ends in the next
 * microtask, so the reads it started stay cached without a subscriber.
 */
export function runPrefetch<TArgs>(
  builder: WindowBuilder<TArgs>,
  args: TArgs | undefined,
  owner: Owner | null,
): void {
  createRoot((dispose) => {
    queueMicrotask(dispose);
    builder._prefetch(args);
  }, owner ?? undefined);
}
