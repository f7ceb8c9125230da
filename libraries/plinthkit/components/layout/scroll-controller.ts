import { observeResize } from "../../utils/observers";
import { roundByDpr } from "../../utils/round-by-dpr";
import { ARROW_STEP, axisMetrics, neededBars, PAGE_STEP, type AxisMetrics } from "./scroll-metrics";
import styles from "./scroll-controller.module.css";

/** A gutter change lays out again; bars that switch each other on settle within this many passes. */
const MAX_LAYOUT_PASSES = 3;

const SAVED_PROPERTIES = [
  "--plinthkit-scroll-viewport-width",
  "--plinthkit-scroll-inline-gutter",
  "--plinthkit-scroll-block-gutter",
] as const;

export interface ScrollControllerOptions {
  /** The scrolling element. */
  viewport: HTMLElement;
  /** Where the tracks are appended; positioned so that they sit over the viewport's edges. */
  host: HTMLElement;
  /** Observed for size changes. */
  content?: Element | undefined;
  /** @default true */
  containViewport?: boolean;
  /** @default true */
  vertical?: boolean;
  /** @default true */
  horizontal?: boolean;
  verticalStyle?: Partial<Record<"top" | "bottom" | "right", string>>;
  horizontalStyle?: Partial<Record<"left" | "right" | "bottom", string>>;
  label?: string;
}

export interface ScrollController {
  refresh(): void;
  setContent(element: Element | undefined): void;
  dispose(): void;
}

interface Axis {
  readonly vertical: boolean;
  readonly track: HTMLDivElement;
  readonly thumb: HTMLDivElement;
  metrics: AxisMetrics;
  lastOffset: number;
  lastPercent: number;
  drag: { pointer: number; start: number; scroll: number } | undefined;
}

/** Custom scrollbars over a scrolling element: layout once per frame, thumbs moved by transforms. */
export function createScrollController(options: ScrollControllerOptions): ScrollController {
  const { viewport, host } = options;
  const added: string[] = [];
  for (const name of [styles.viewport, options.containViewport !== false && styles.contain]) {
    if (name && !viewport.classList.contains(name)) {
      viewport.classList.add(name);
      added.push(name);
    }
  }
  const saved = SAVED_PROPERTIES.map((name) => [name, viewport.style.getPropertyValue(name)] as const);
  viewport.style.setProperty("--plinthkit-scroll-inline-gutter", "0px");
  viewport.style.setProperty("--plinthkit-scroll-block-gutter", "0px");
  let inlineGutter = 0;
  let blockGutter = 0;
  const cleanups: (() => void)[] = [];
  const listen = <K extends keyof HTMLElementEventMap>(
    target: HTMLElement,
    type: K,
    listener: (event: HTMLElementEventMap[K]) => void,
    capture = false,
  ): void => {
    target.addEventListener(type, listener, capture);
    cleanups.push(() => target.removeEventListener(type, listener, capture));
  };

  const makeAxis = (vertical: boolean): Axis => {
    const track = document.createElement("div");
    const thumb = document.createElement("div");
    track.className = [styles.track, vertical ? styles.vertical : styles.horizontal, styles.hidden].join(" ");
    thumb.className = styles.thumb ?? "";
    track.setAttribute("role", "scrollbar");
    track.setAttribute("aria-orientation", vertical ? "vertical" : "horizontal");
    track.setAttribute("aria-label", options.label ? `Scorrimento: ${options.label}` : "Scorrimento");
    track.setAttribute("aria-valuemin", "0");
    track.setAttribute("aria-valuemax", "100");
    track.setAttribute("aria-valuenow", "0");
    track.setAttribute("aria-hidden", "true");
    track.tabIndex = -1;
    const extra = vertical ? options.verticalStyle : options.horizontalStyle;
    for (const [name, value] of Object.entries(extra ?? {})) track.style.setProperty(name, value);
    track.appendChild(thumb);
    host.appendChild(track);
    return {
      vertical,
      track,
      thumb,
      metrics: axisMetrics(0, 0, 0, false),
      lastOffset: -1,
      lastPercent: -1,
      drag: undefined,
    };
  };
  const axes: Axis[] = [];
  if (options.vertical !== false) axes.push(makeAxis(true));
  if (options.horizontal !== false) axes.push(makeAxis(false));
  const verticalAxis = axes.find((axis) => axis.vertical);
  const horizontalAxis = axes.find((axis) => !axis.vertical);

  const scrollOf = (axis: Axis): number => (axis.vertical ? viewport.scrollTop : viewport.scrollLeft);
  const scrollTo = (axis: Axis, value: number): void => {
    if (axis.vertical) viewport.scrollTop = value;
    else viewport.scrollLeft = value;
  };

  const position = (): void => {
    for (const axis of axes) {
      const { maximum, travel } = axis.metrics;
      const scroll = scrollOf(axis);
      const offset = roundByDpr(maximum > 0 ? Math.min(travel, Math.max(0, (scroll * travel) / maximum)) : 0);
      if (offset !== axis.lastOffset) {
        axis.lastOffset = offset;
        axis.thumb.style.transform = axis.vertical
          ? `translate(0px, ${offset}px)`
          : `translate(${offset}px, 0px)`;
      }
      const percent = maximum > 0 ? Math.round((scroll * 100) / maximum) : 0;
      if (percent !== axis.lastPercent) {
        axis.lastPercent = percent;
        axis.track.setAttribute("aria-valuenow", String(percent));
      }
    }
  };

  const layoutPass = (): boolean => {
    const clientWidth = viewport.clientWidth;
    const clientHeight = viewport.clientHeight;
    const bars = neededBars({
      clientWidth,
      clientHeight,
      scrollWidth: viewport.scrollWidth,
      scrollHeight: viewport.scrollHeight,
      inlineGutter,
      blockGutter,
      verticalThickness: verticalAxis?.track.offsetWidth ?? 0,
      horizontalThickness: horizontalAxis?.track.offsetHeight ?? 0,
      vertical: !!verticalAxis,
      horizontal: !!horizontalAxis,
    });
    const nextInline = bars.vertical ? (verticalAxis?.track.offsetWidth ?? 0) : 0;
    const nextBlock = bars.horizontal ? (horizontalAxis?.track.offsetHeight ?? 0) : 0;
    viewport.style.setProperty(
      "--plinthkit-scroll-viewport-width",
      `${clientWidth + inlineGutter - nextInline}px`,
    );
    if (verticalAxis) {
      const below = options.verticalStyle?.bottom ?? "0px";
      verticalAxis.track.style.bottom = `calc(${nextBlock}px + ${below})`;
    }
    if (horizontalAxis) {
      const beside = options.horizontalStyle?.right ?? "0px";
      horizontalAxis.track.style.right = `calc(${nextInline}px + ${beside})`;
    }
    for (const axis of axes) {
      const needed = axis.vertical ? bars.vertical : bars.horizontal;
      const page = axis.vertical ? clientHeight : clientWidth;
      const total = axis.vertical ? viewport.scrollHeight : viewport.scrollWidth;
      axis.track.classList.toggle(styles.hidden ?? "", !needed);
      const trackLength = needed ? (axis.vertical ? axis.track.clientHeight : axis.track.clientWidth) : 0;
      axis.metrics = axisMetrics(page, total, trackLength, needed);
      const { visible, size } = axis.metrics;
      axis.track.tabIndex = visible ? 0 : -1;
      if (visible) axis.track.removeAttribute("aria-hidden");
      else axis.track.setAttribute("aria-hidden", "true");
      axis.thumb.style[axis.vertical ? "height" : "width"] = `${size}px`;
      axis.lastOffset = -1;
    }
    const changed = nextInline !== inlineGutter || nextBlock !== blockGutter;
    inlineGutter = nextInline;
    blockGutter = nextBlock;
    viewport.style.setProperty("--plinthkit-scroll-inline-gutter", `${inlineGutter}px`);
    viewport.style.setProperty("--plinthkit-scroll-block-gutter", `${blockGutter}px`);
    return changed;
  };

  let layoutFrame: number | undefined;
  let positionFrame: number | undefined;
  const layout = (): void => {
    layoutFrame = undefined;
    for (let pass = 0; pass < MAX_LAYOUT_PASSES && layoutPass(); pass++);
    position();
  };
  const scheduleLayout = (): void => {
    layoutFrame ??= requestAnimationFrame(layout);
  };
  const schedulePosition = (): void => {
    positionFrame ??= requestAnimationFrame(() => {
      positionFrame = undefined;
      position();
    });
  };

  const observed: { unsubscribe(): void }[] = [];
  const observe = (element: Element): { unsubscribe(): void } => observeResize(element, scheduleLayout);
  observed.push(observe(viewport), ...axes.map((axis) => observe(axis.track)));
  let contentObservation = options.content ? observe(options.content) : undefined;
  listen(viewport, "scroll", schedulePosition);
  listen(viewport, "input", scheduleLayout, true);
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (fonts?.addEventListener) {
    fonts.addEventListener("loadingdone", scheduleLayout);
    cleanups.push(() => fonts.removeEventListener("loadingdone", scheduleLayout));
  }

  const endDrag = (axis: Axis): void => {
    const drag = axis.drag;
    if (!drag) return;
    axis.drag = undefined;
    axis.track.classList.remove(styles.dragging ?? "");
    if (axis.track.hasPointerCapture?.(drag.pointer)) axis.track.releasePointerCapture(drag.pointer);
  };
  const coordinate = (axis: Axis, event: PointerEvent): number =>
    axis.vertical ? event.clientY : event.clientX;
  const moveTo = (axis: Axis, event: PointerEvent): void => {
    const drag = axis.drag;
    if (!drag) return;
    const { maximum, travel } = axis.metrics;
    scrollTo(axis, drag.scroll + ((coordinate(axis, event) - drag.start) * maximum) / Math.max(1, travel));
  };

  for (const axis of axes) {
    listen(axis.track, "keydown", (event) => {
      const page = axis.metrics.page;
      // Both arrow pairs move either track, so a track answers the arrows of any keyboard habit.
      const steps: Record<string, number | "start" | "end"> = {
        ArrowUp: -ARROW_STEP,
        ArrowLeft: -ARROW_STEP,
        ArrowDown: ARROW_STEP,
        ArrowRight: ARROW_STEP,
        PageUp: -PAGE_STEP * page,
        PageDown: PAGE_STEP * page,
        Home: "start",
        End: "end",
      };
      const step = steps[event.key];
      if (step === undefined) return;
      event.preventDefault();
      if (step === "start") scrollTo(axis, 0);
      else if (step === "end") scrollTo(axis, axis.metrics.maximum);
      else scrollTo(axis, scrollOf(axis) + step);
    });
    listen(axis.track, "pointerdown", (event) => {
      if (event.button !== 0 || !event.isPrimary || axis.drag || axis.metrics.maximum <= 0) return;
      event.preventDefault();
      axis.drag = { pointer: event.pointerId, start: coordinate(axis, event), scroll: scrollOf(axis) };
      axis.track.classList.add(styles.dragging ?? "");
      axis.track.setPointerCapture?.(event.pointerId);
    });
    listen(axis.track, "pointermove", (event) => {
      if (axis.drag?.pointer === event.pointerId) moveTo(axis, event);
    });
    listen(axis.track, "pointerup", (event) => {
      if (axis.drag?.pointer !== event.pointerId) return;
      moveTo(axis, event);
      endDrag(axis);
    });
    listen(axis.track, "pointercancel", (event) => {
      if (axis.drag?.pointer === event.pointerId) endDrag(axis);
    });
    listen(axis.track, "lostpointercapture", (event) => {
      if (axis.drag?.pointer === event.pointerId) endDrag(axis);
    });
  }

  scheduleLayout();
  let disposed = false;
  return Object.freeze({
    refresh: () => {
      if (!disposed) scheduleLayout();
    },
    setContent: (element: Element | undefined) => {
      if (disposed) return;
      contentObservation?.unsubscribe();
      contentObservation = element ? observe(element) : undefined;
      scheduleLayout();
    },
    dispose: () => {
      if (disposed) return;
      disposed = true;
      if (layoutFrame !== undefined) cancelAnimationFrame(layoutFrame);
      if (positionFrame !== undefined) cancelAnimationFrame(positionFrame);
      for (const axis of axes) endDrag(axis);
      for (const cleanup of cleanups.splice(0)) cleanup();
      for (const observation of observed.splice(0)) observation.unsubscribe();
      contentObservation?.unsubscribe();
      for (const axis of axes) axis.track.remove();
      for (const name of added) viewport.classList.remove(name);
      for (const [name, value] of saved) {
        if (value) viewport.style.setProperty(name, value);
        else viewport.style.removeProperty(name);
      }
      if (viewport.getAttribute("style") === "") viewport.removeAttribute("style");
      if (viewport.getAttribute("class") === "") viewport.removeAttribute("class");
    },
  });
}
