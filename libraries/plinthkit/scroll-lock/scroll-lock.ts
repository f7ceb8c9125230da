import { acquireSharedStyle } from "./shared-style";

type Axis = "x" | "y";

export interface ScrollLockOptions {
  /** The element that may still scroll; read at every event. */
  element(): Element | null | undefined;
  hideScrollbar: boolean;
  preventScrollbarShift: boolean;
  preventScrollbarShiftMode: "padding" | "margin";
  restoreScrollPosition: boolean;
  allowPinchZoom(): boolean;
}

/** A scroll distance of at most this many pixels counts as none: fractional scroll positions never reach 0. */
const SCROLL_SLACK_PX = 1;
const STYLE_KEY = "prevent-scroll";

const locks: ScrollLockOptions[] = [];
let touchStart: { x: number; y: number } | undefined;
let gesture: { axis: Axis; delta: number } | undefined;

function parentAcrossShadow(node: Node): Node | null {
  const parent = node.parentNode;
  return parent instanceof ShadowRoot ? parent.host : parent;
}

function containsAcrossShadow(container: Element, node: Node | null): boolean {
  for (let at = node; at; at = parentAcrossShadow(at)) if (at === container) return true;
  return false;
}

/** Whether anything between the target and the boundary can still scroll by `delta` on the axis. */
export function canScroll(target: Node, boundary: Element, axis: Axis, delta: number): boolean {
  if (delta === 0) return true;
  const root = document.documentElement;
  let forward = 0;
  let back = 0;
  for (let at: Node | null = target; at; at = parentAcrossShadow(at)) {
    if (at instanceof Element) {
      const style = getComputedStyle(at);
      const overflow = axis === "x" ? style.overflowX : style.overflowY;
      const scrolls = overflow === "auto" || overflow === "scroll" || (at === root && overflow === "visible");
      const size = axis === "x" ? at.scrollWidth : at.scrollHeight;
      const client = axis === "x" ? at.clientWidth : at.clientHeight;
      if (scrolls && size > client) {
        const raw = axis === "x" ? at.scrollLeft : at.scrollTop;
        const position = axis === "x" && style.direction === "rtl" ? -raw : raw;
        forward += size - client - position;
        back += position;
      }
    }
    if (at === boundary || at === root) break;
  }
  return delta > 0 ? forward > SCROLL_SLACK_PX : back >= SCROLL_SLACK_PX;
}

function filter(event: Event, axis: Axis, delta: number): void {
  const top = locks.at(-1);
  const boundary = top?.element();
  const target = event.target as Node | null;
  if (boundary && target && containsAcrossShadow(boundary, target)) {
    if (!canScroll(target, boundary, axis, delta)) event.preventDefault();
  } else event.preventDefault();
}

function onWheel(event: WheelEvent): void {
  const horizontal = Math.abs(event.deltaX) > Math.abs(event.deltaY);
  filter(event, horizontal ? "x" : "y", horizontal ? event.deltaX : event.deltaY);
}

function onTouchStart(event: TouchEvent): void {
  const touch = event.touches[0];
  touchStart = touch && { x: touch.clientX, y: touch.clientY };
  gesture = undefined;
}

function onTouchMove(event: TouchEvent): void {
  if (event.touches.length === 2) {
    if (!locks.at(-1)?.allowPinchZoom()) event.preventDefault();
    return;
  }
  if (event.target instanceof HTMLInputElement && event.target.type === "range") return;
  const touch = event.touches[0];
  if (!gesture && touch && touchStart) {
    const dx = touchStart.x - touch.clientX;
    const dy = touchStart.y - touch.clientY;
    gesture = Math.abs(dx) > Math.abs(dy) ? { axis: "x", delta: dx } : { axis: "y", delta: dy };
  }
  filter(event, gesture?.axis ?? "y", gesture?.delta ?? 0);
}

const LISTENERS = [
  ["wheel", onWheel],
  ["touchstart", onTouchStart],
  ["touchmove", onTouchMove],
] as const;

function listen(on: boolean): void {
  for (const [type, listener] of LISTENERS) {
    if (on) document.addEventListener(type, listener as EventListener, { passive: false });
    else document.removeEventListener(type, listener as EventListener);
  }
}

function lockBody(options: ScrollLockOptions): () => void {
  const body = document.body;
  return acquireSharedStyle(STYLE_KEY, body, () => {
    const properties: Record<string, string> = {};
    const width = options.preventScrollbarShift
      ? Math.max(0, window.innerWidth - document.documentElement.clientWidth)
      : 0;
    if (width > 0) {
      const side = options.preventScrollbarShiftMode === "margin" ? "margin-right" : "padding-right";
      properties[side] = `calc(${getComputedStyle(body).getPropertyValue(side) || "0px"} + ${width}px)`;
      properties["--scrollbar-width"] = `${width}px`;
    }
    properties.overflow = "hidden";
    const { scrollX, scrollY } = window;
    const restore = width > 0 && options.restoreScrollPosition;
    return { properties, onRestore: restore ? () => window.scrollTo(scrollX, scrollY) : undefined };
  });
}

/** Starts a scroll lock; the returned function ends it. */
export function acquireScrollLock(options: ScrollLockOptions): () => void {
  locks.push(options);
  if (locks.length === 1) listen(true);
  const unlockBody = options.hideScrollbar ? lockBody(options) : undefined;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    const at = locks.lastIndexOf(options);
    if (at >= 0) locks.splice(at, 1);
    if (locks.length === 0) listen(false);
    unlockBody?.();
  };
}
