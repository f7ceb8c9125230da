import type { ReferenceElement } from "@floating-ui/dom";
import { createEffect, createSignal, on, onCleanup, untrack, type JSX } from "solid-js";
import { useOverlayHost } from "../overlay/overlay-context";
import type { OverlayDeactivationReason, OverlayEngine, OverlaySession } from "../overlay/overlay-engine";
import type { FloatingVisibleReason } from "./floating-controller";
import type { FloatingSessionPayload } from "./floating-session";

export interface RawFloatingElementWrapperProps<TSource> {
  engine: OverlayEngine<FloatingSessionPayload<TSource>>;
  /** The opener's data, taken when a session opens. */
  snapshotSource: () => TSource;
  trigger: (ref: (element: HTMLElement) => void) => JSX.Element;
  /** Takes precedence over the trigger's element as the anchor. */
  referenceElement?: ReferenceElement;
  allowedClickAreas?: readonly (Element | undefined)[];
  /** @default true */
  openOnHover?: boolean;
  /** @default true */
  openOnFocus?: boolean;
  /** @default false */
  openOnClick?: boolean;
  openOnHoverDelay?: number;
  closeOnHoverDelay?: number;
  lockOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** A controlled reason: opens with it, or closes for "none". */
  visibleReason?: FloatingVisibleReason;
  children?: JSX.Element;
}

interface Current<TSource> {
  readonly session: OverlaySession<FloatingSessionPayload<TSource>>;
  readonly anchor: ReferenceElement;
  readonly setReason: (reason: FloatingVisibleReason) => void;
  readonly reason: () => FloatingVisibleReason;
}

/** Turns hover, focus and click on its trigger into sessions of a floating engine. */
export function RawFloatingElementWrapper<TSource>(
  props: RawFloatingElementWrapperProps<TSource>,
): JSX.Element {
  const host = useOverlayHost();
  const [trigger, setTrigger] = createSignal<HTMLElement>();
  let current: Current<TSource> | undefined;
  let openTimer: ReturnType<typeof setTimeout> | undefined;
  let closeTimer: ReturnType<typeof setTimeout> | undefined;

  const cancelTimers = (): void => {
    clearTimeout(openTimer);
    clearTimeout(closeTimer);
    openTimer = closeTimer = undefined;
  };

  const closeSession = (entry: Current<TSource>, immediate: boolean): void => {
    if (current !== entry) return;
    current = undefined;
    cancelTimers();
    entry.setReason("none");
    host.release(entry.session);
    if (!immediate) props.onOpenChange?.(false);
  };

  const open = (reason: FloatingVisibleReason): void => {
    const anchor = props.referenceElement ?? trigger();
    if (!anchor) return;
    if (current && current.anchor === anchor) return current.setReason(reason);
    if (current) host.deactivate(current.session, "replacement", false);
    const [visible, setVisible] = createSignal<FloatingVisibleReason>(reason);
    // eslint-disable-next-line prefer-const -- the payload's callbacks refer to the entry made after it
    let entry!: Current<TSource>;
    const payload: FloatingSessionPayload<TSource> = {
      source: untrack(props.snapshotSource),
      referenceElement: anchor,
      allowedClickAreas: [...(props.allowedClickAreas ?? []), ...(anchor instanceof Element ? [anchor] : [])],
      visibleReason: visible,
      lockOpen: () => props.lockOpen ?? false,
      notifyClose: () => closeSession(entry, false),
      setVisibleReason: (next) => (next === "none" ? closeSession(entry, false) : setVisible(next)),
      onFloatingMouseEnter: () => {
        clearTimeout(closeTimer);
        closeTimer = undefined;
      },
      onFloatingMouseLeave: () => hoverClose(),
    };
    const session: OverlaySession<FloatingSessionPayload<TSource>> = Object.freeze({
      id: Symbol("floating"),
      engine: props.engine,
      pool: null,
      payload,
      close: (_reason: OverlayDeactivationReason, immediate: boolean) => closeSession(entry, immediate),
    });
    entry = { session, anchor, setReason: setVisible, reason: visible };
    current = entry;
    try {
      props.onOpenChange?.(true);
    } catch (error) {
      try {
        closeSession(entry, true);
      } catch (cleanup) {
        throw new AggregateError([error, cleanup], "Floating open cleanup failed", { cause: cleanup });
      }
      throw error;
    }
    host.activate(session);
  };

  const closeCurrent = (): void => {
    const entry = current;
    if (entry) host.deactivate(entry.session, "programmatic", false);
    if (entry) closeSession(entry, false);
  };

  function hoverClose(): void {
    if (current?.reason() !== "hover") return;
    clearTimeout(closeTimer);
    if (props.closeOnHoverDelay === undefined) return closeCurrent();
    closeTimer = setTimeout(() => {
      closeTimer = undefined;
      if (current?.reason() === "hover") closeCurrent();
    }, props.closeOnHoverDelay);
  }

  const listeners: Record<string, (event: Event) => void> = {
    mouseenter: () => {
      if (props.openOnHover === false) return;
      clearTimeout(closeTimer);
      closeTimer = undefined;
      if (current) return;
      if (props.openOnHoverDelay === undefined) return open("hover");
      clearTimeout(openTimer);
      openTimer = setTimeout(() => {
        openTimer = undefined;
        if (!current) open("hover");
      }, props.openOnHoverDelay);
    },
    mouseleave: () => {
      clearTimeout(openTimer);
      openTimer = undefined;
      hoverClose();
    },
    focusin: () => {
      if (props.openOnFocus !== false && !current) open("focus");
    },
    focusout: () => {
      if (current?.reason() === "focus") closeCurrent();
    },
    click: () => {
      if (props.openOnClick) return open("click");
      if (current?.reason() !== "focus") return;
      if (props.openOnHover === false) closeCurrent();
      else current.setReason("hover");
    },
  };

  createEffect(() => {
    const element = trigger();
    if (!element) return;
    for (const [type, listener] of Object.entries(listeners)) element.addEventListener(type, listener);
    onCleanup(() => {
      for (const [type, listener] of Object.entries(listeners)) element.removeEventListener(type, listener);
    });
  });

  createEffect(
    on(
      () => props.visibleReason,
      (reason) => {
        if (reason === undefined) return;
        if (reason === "none") closeCurrent();
        else open(reason);
      },
    ),
  );

  onCleanup(() => {
    cancelTimers();
    const entry = current;
    if (!entry) return;
    host.deactivate(entry.session, "owner-dispose", true);
    closeSession(entry, true);
  });

  return (
    <>
      {props.trigger(setTrigger)}
      {props.children}
    </>
  );
}
