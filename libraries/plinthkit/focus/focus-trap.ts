import { createEffect, getOwner, onCleanup, untrack } from "solid-js";
import { afterFrames } from "./animation-frames";
import { isVisibleFocusable, tabbableElements } from "./focus-navigation";
import { readOption, type MaybeAccessor } from "../utils/maybe-accessor";

/** Frames to wait before moving focus: the first lets the content mount, the second lets it lay out. */
const FOCUS_DELAY_FRAMES = 2;

type Trapped = HTMLElement | readonly HTMLElement[] | null | undefined;

export interface FocusTrapOptions {
  element: MaybeAccessor<Trapped>;
  /** @default true */
  enabled?: MaybeAccessor<boolean>;
  /** Follow changes of the trapped content. @default true */
  observeChanges?: MaybeAccessor<boolean>;
  /** @default true */
  restoreFocus?: MaybeAccessor<boolean>;
  initialFocusElement?: MaybeAccessor<HTMLElement | null | undefined>;
  finalFocusElement?: MaybeAccessor<HTMLElement | null | undefined>;
  onInitialFocus?: (event: Event) => void;
  onFinalFocus?: (event: Event) => void;
}

const listOf = (trapped: Trapped): readonly HTMLElement[] =>
  trapped ? (Array.isArray(trapped) ? (trapped as readonly HTMLElement[]) : [trapped as HTMLElement]) : [];

/** Dispatches a non-bubbling cancelable event with an optional listener; true when it was not cancelled. */
function announce(
  target: HTMLElement,
  type: string,
  listener: ((event: Event) => void) | undefined,
): boolean {
  const event = new CustomEvent(type, { bubbles: false, cancelable: true });
  if (listener) target.addEventListener(type, listener);
  try {
    return target.dispatchEvent(event);
  } finally {
    if (listener) target.removeEventListener(type, listener);
  }
}

const focusedElement = (): Element | null => {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
};

/** Keeps Tab inside the trapped elements while enabled and gives focus back when it ends. */
export function focusTrap(options: FocusTrapOptions): void {
  let first: HTMLElement | undefined;
  let elements: readonly HTMLElement[] = [];
  let tabStops: HTMLElement[] = [];
  let remembered: Element | null = null;
  let cancelInitial: (() => void) | undefined;
  let cancelRestore: (() => void) | undefined;

  const inside = (node: Node | null): boolean => !!node && elements.some((el) => el.contains(node));
  const visibleStops = (): HTMLElement[] => tabStops.filter(isVisibleFocusable);
  const computeStops = (): void => {
    tabStops = elements.flatMap((el) => tabbableElements(el));
  };

  const scheduleInitialFocus = (forced: boolean): void => {
    cancelInitial?.();
    const target = first;
    const focusedAtSchedule = document.activeElement;
    cancelInitial = afterFrames(FOCUS_DELAY_FRAMES, () => {
      cancelInitial = undefined;
      if (!target || target !== first || !target.isConnected) return;
      if (inside(document.activeElement)) return;
      if (focusedElement() && (forced || document.activeElement !== focusedAtSchedule)) return;
      if (!announce(target, "focusTrap.initialFocus", options.onInitialFocus)) return;
      (untrack(() => readOption(options.initialFocusElement)) ?? visibleStops()[0] ?? target).focus();
    });
  };

  const release = (): void => {
    const target = first;
    cancelInitial?.();
    cancelInitial = undefined;
    first = undefined;
    if (!target || !untrack(() => readOption(options.restoreFocus ?? true))) return;
    const destination = untrack(() => readOption(options.finalFocusElement)) ?? remembered;
    const trapped = elements;
    if (!announce(target, "focusTrap.finalFocus", options.onFinalFocus)) return;
    cancelRestore = afterFrames(FOCUS_DELAY_FRAMES, () => {
      cancelRestore = undefined;
      const now = focusedElement();
      if (now && !trapped.some((el) => el.contains(now))) return;
      if (destination instanceof HTMLElement || destination instanceof SVGElement) destination.focus();
    });
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    if (event.key !== "Tab" || event.defaultPrevented || !inside(event.target as Node | null)) return;
    const stops = visibleStops();
    if (stops.length === 0) return event.preventDefault();
    const at = stops.indexOf(document.activeElement as HTMLElement);
    if (at < 0 || (event.shiftKey && at === 0) || (!event.shiftKey && at === stops.length - 1)) {
      event.preventDefault();
      (event.shiftKey ? stops[stops.length - 1] : stops[0])?.focus();
    }
  };

  createEffect(() => {
    const list = listOf(readOption(options.element));
    const enabled = readOption(options.enabled ?? true);
    const observe = readOption(options.observeChanges ?? true);
    untrack(() => {
      if (!enabled || !list[0]) return release();
      const isNew = list[0] !== first;
      elements = list;
      if (isNew) {
        cancelRestore?.();
        cancelRestore = undefined;
        remembered = document.activeElement;
        first = list[0];
      }
      computeStops();
      if (isNew) scheduleInitialFocus(false);
    });
    if (!enabled || !list[0]) return;
    document.addEventListener("keydown", onKeyDown);
    onCleanup(() => document.removeEventListener("keydown", onKeyDown));
    if (!observe) return;
    const observer = new MutationObserver(() => {
      computeStops();
      if (!focusedElement()) scheduleInitialFocus(true);
    });
    for (const el of list)
      observer.observe(el, { subtree: true, childList: true, attributeFilter: ["tabindex"] });
    onCleanup(() => observer.disconnect());
  });
  if (getOwner()) onCleanup(release);
}
