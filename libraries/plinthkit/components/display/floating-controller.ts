import type { ComputePositionReturn, FloatingElement, ReferenceElement } from "@floating-ui/dom";
import {
  floatingStyle,
  type FloatingAnimation,
  type FloatingPlacementRequest,
  type FloatingPlatform,
  type FloatingStyle,
} from "./floating-placement";

/** Why a floating element shows; "none" hides it. */
export type FloatingVisibleReason = "none" | "hover" | "focus" | "click" | "programmatic";

/** How long a show animation keeps its transition before it is removed. */
export const DEFAULT_SHOW_REMOVE_TRANSITION_DELAY = 500;

/** What the controller reads of its element each time it acts; the adapter passes accessors of its props. */
export interface FloatingControllerOptions {
  readonly platform: FloatingPlatform;
  reference(): ReferenceElement | undefined;
  floating(): FloatingElement | undefined;
  request(): Omit<FloatingPlacementRequest, "reference" | "floating">;
  autoUpdate(): boolean;
  additionalStyle(): FloatingStyle | undefined;
  animation(): FloatingAnimation | undefined;
  animationShow(): FloatingAnimation | undefined;
  animationHide(): FloatingAnimation | undefined;
  showRemoveTransitionDelay(): number;
  realUnmountDelay(): number | undefined;
  lockOpen(): boolean;
  /** Shows or hides the layer. */
  setMounted(mounted: boolean): void;
  applyStyle(style: FloatingStyle): void;
  readonly events: {
    onCompute?(result: ComputePositionReturn): void;
    onMount?(): void;
    onUnmount?(): void;
    onVisible?(): void;
    onOpen?(): void;
    onClose?(): void;
  };
}

export interface FloatingController {
  /** Schedules showing or hiding for the new reason on a zero-delay timeout. */
  setReason(reason: FloatingVisibleReason): void;
  /** Repositions now (forced updates). */
  update(): void;
  /** Runs a hide that waited for `lockOpen` to turn false. */
  lockChanged(): void;
  dispose(): void;
}

/** Shows, positions, animates and hides one floating element; framework-free, the platform is injected. */
export function createFloatingController(options: FloatingControllerOptions): FloatingController {
  const { platform, events } = options;
  const frames = new Set<number>();
  const timers = new Set<unknown>();
  let reasonTimer: unknown;
  let stopAutoUpdate: (() => void) | undefined;
  let show = 0; // identity of the current show; older results are ignored
  let computation = 0;
  let shown = false;
  let mounted = false;
  let pendingHide = false;
  let firstOfShow = false;
  let last: ComputePositionReturn | undefined;
  let disposed = false;

  const frame = (callback: () => void): void => {
    const id = platform.requestFrame(() => {
      frames.delete(id);
      callback();
    });
    frames.add(id);
  };
  const timeout = (callback: () => void, delay: number): void => {
    const id = platform.setTimeout(() => {
      timers.delete(id);
      callback();
    }, delay);
    timers.add(id);
  };
  const cancelScheduled = (): void => {
    for (const id of frames) platform.cancelFrame(id);
    frames.clear();
    for (const id of timers) platform.clearTimeout(id);
    timers.clear();
  };
  const stopUpdates = (): void => {
    const stop = stopAutoUpdate;
    stopAutoUpdate = undefined;
    stop?.();
  };

  const place = (result: ComputePositionReturn, thisShow: number): void => {
    last = result;
    events.onCompute?.(result);
    const { style, translate } = floatingStyle(result, options.additionalStyle(), platform.round);
    const animation = options.animation();
    if (!firstOfShow) return options.applyStyle(style);
    firstOfShow = false;
    if (!animation) {
      options.applyStyle(style);
      events.onVisible?.();
      return events.onOpen?.();
    }
    const start: FloatingStyle = { ...style };
    animation(result, start, translate);
    options.applyStyle({ ...start, visibility: "hidden", transition: "none" });
    frame(() => {
      if (thisShow !== show) return;
      options.animationShow()?.(result, style, translate);
      options.applyStyle(style);
      events.onVisible?.();
      timeout(() => {
        if (thisShow !== show) return;
        options.applyStyle({ ...style, transition: "none" });
        events.onOpen?.();
      }, options.showRemoveTransitionDelay());
    });
  };

  const compute = (): void => {
    const reference = options.reference();
    const floating = options.floating();
    if (!reference || !floating || !shown) return;
    const thisShow = show;
    const thisComputation = ++computation;
    platform.computePosition({ ...options.request(), reference, floating }).then(
      (result) => {
        if (disposed || thisShow !== show || thisComputation !== computation) return;
        place(result, thisShow);
      },
      (error: unknown) => platform.reportError(error),
    );
  };

  const doShow = (): void => {
    const reference = options.reference();
    if (!reference) return;
    stopUpdates();
    cancelScheduled();
    pendingHide = false;
    const thisShow = ++show;
    shown = true;
    firstOfShow = true;
    mounted = true;
    options.setMounted(true);
    events.onMount?.();
    frame(compute);
    if (options.autoUpdate())
      timeout(() => {
        const floating = options.floating();
        const current = options.reference();
        if (thisShow !== show || !floating || !current) return;
        stopAutoUpdate = platform.autoUpdate(current, floating, compute);
      }, 0);
  };

  const unmount = (): void => {
    if (!mounted) return;
    mounted = false;
    options.setMounted(false);
    events.onUnmount?.();
    options.applyStyle({ visibility: "hidden" });
  };

  const doHide = (): void => {
    if (options.lockOpen()) {
      pendingHide = true;
      return;
    }
    pendingHide = false;
    if (!shown && !mounted) return;
    const thisShow = ++show;
    shown = false;
    stopUpdates();
    cancelScheduled();
    const delay = options.realUnmountDelay();
    // Without a reference (its session was dropped at once) there is nothing to leave from: no exit to wait for.
    if (delay !== undefined && last && mounted && options.reference()) {
      const { style, translate } = floatingStyle(last, options.additionalStyle(), platform.round);
      options.animationHide()?.(last, style, translate);
      options.applyStyle(style);
      timeout(() => {
        if (thisShow !== show) return;
        unmount();
        events.onClose?.();
      }, delay);
      return;
    }
    unmount();
    events.onClose?.();
  };

  return Object.freeze({
    setReason: (reason: FloatingVisibleReason) => {
      if (disposed) return;
      if (reasonTimer !== undefined) platform.clearTimeout(reasonTimer);
      reasonTimer = platform.setTimeout(() => {
        reasonTimer = undefined;
        if (reason === "none") doHide();
        else doShow();
      }, 0);
    },
    update: compute,
    lockChanged: () => {
      if (pendingHide && !options.lockOpen()) doHide();
    },
    dispose: () => {
      if (disposed) return;
      disposed = true;
      if (reasonTimer !== undefined) platform.clearTimeout(reasonTimer);
      reasonTimer = undefined;
      stopUpdates();
      cancelScheduled();
      show++;
    },
  });
}
