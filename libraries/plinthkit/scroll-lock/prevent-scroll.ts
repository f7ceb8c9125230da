import { createEffect, onCleanup, untrack } from "solid-js";
import { readOption, type MaybeAccessor } from "../utils/maybe-accessor";
import { acquireScrollLock } from "./scroll-lock";

export interface PreventScrollOptions {
  /** The element that may still scroll. */
  element?: MaybeAccessor<Element | null | undefined>;
  /** @default true */
  enabled?: MaybeAccessor<boolean>;
  /** @default true */
  hideScrollbar?: MaybeAccessor<boolean>;
  /** @default true */
  preventScrollbarShift?: MaybeAccessor<boolean>;
  /** @default "padding" */
  preventScrollbarShiftMode?: MaybeAccessor<"padding" | "margin">;
  /** @default true */
  restoreScrollPosition?: MaybeAccessor<boolean>;
  /** @default false */
  allowPinchZoom?: MaybeAccessor<boolean>;
}

/** Stops the page behind a modal surface from scrolling while enabled and owned. */
export function preventScroll(options: PreventScrollOptions = {}): void {
  createEffect(() => {
    if (!readOption(options.enabled ?? true)) return;
    const release = acquireScrollLock({
      element: () => untrack(() => readOption(options.element)),
      hideScrollbar: readOption(options.hideScrollbar ?? true),
      preventScrollbarShift: readOption(options.preventScrollbarShift ?? true),
      preventScrollbarShiftMode: readOption(options.preventScrollbarShiftMode ?? "padding"),
      restoreScrollPosition: readOption(options.restoreScrollPosition ?? true),
      allowPinchZoom: () => untrack(() => readOption(options.allowPinchZoom ?? false)),
    });
    onCleanup(release);
  });
}
