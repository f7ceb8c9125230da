import {
  flip,
  shift,
  size,
  type Middleware,
  type MiddlewareState,
  type Rect,
  type SizeOptions,
} from "@floating-ui/dom";

/** Closest the calendar popup comes to the window's edges, in px. */
export const CALENDAR_PADDING = 8;
/** Room the popup's frame needs beside the calendar, in px. */
const CALENDAR_FRAME_WIDTH = 16;

export const CALENDAR_FIT = "calendar-fit";
export const VIEWPORT_SURFACE = "viewport-surface";

export interface CalendarSize {
  readonly width: number;
  readonly height: number;
}

/** What the fit step publishes for the steps after it and for the popup. */
export interface CalendarFitData {
  readonly fullScreen: boolean;
}

/**
 * Whether the calendar must fill the window: its preferred width and frame are wider than the clipping
 * area less its padding, or its preferred height is taller than the larger room above and below the field.
 */
export function needsFullScreen(preferred: CalendarSize, reference: Rect, clip: Rect): boolean {
  const width = clip.width - 2 * CALENDAR_PADDING;
  const above = reference.y - clip.y - CALENDAR_PADDING;
  const below = clip.y + clip.height - (reference.y + reference.height) - CALENDAR_PADDING;
  return preferred.width + CALENDAR_FRAME_WIDTH > width || preferred.height > Math.max(above, below);
}

const isFullScreen = (state: MiddlewareState): boolean =>
  (state.middlewareData[CALENDAR_FIT] as CalendarFitData | undefined)?.fullScreen === true;

/** Measures the room around the field and decides between floating and full screen. */
export function calendarFit(preferred: () => CalendarSize): Middleware {
  return {
    name: CALENDAR_FIT,
    async fn(state) {
      const clip = await state.platform.getClippingRect({
        element: state.elements.floating,
        boundary: "clippingAncestors",
        rootBoundary: "viewport",
        strategy: state.strategy,
      });
      const data: CalendarFitData = { fullScreen: needsFullScreen(preferred(), state.rects.reference, clip) };
      return { data };
    },
  };
}

/** A step that does nothing while the fit step chose full screen. */
export function unlessFullScreen(step: Middleware): Middleware {
  return { ...step, fn: (state) => (isFullScreen(state) ? {} : step.fn(state)) };
}

/** In full screen the surface starts at the window's corner. */
export const viewportSurface: Middleware = {
  name: VIEWPORT_SURFACE,
  fn: (state) => (isFullScreen(state) ? { x: 0, y: 0 } : {}),
};

/** The popup's steps: fit, then flip, shift and size unless full screen, then the full-screen surface. */
export function calendarMiddleware(
  preferred: () => CalendarSize,
  apply: NonNullable<SizeOptions["apply"]>,
): Middleware[] {
  return [
    calendarFit(preferred),
    unlessFullScreen(flip({ padding: CALENDAR_PADDING })),
    unlessFullScreen(shift({ padding: CALENDAR_PADDING, crossAxis: true })),
    unlessFullScreen(size({ padding: CALENDAR_PADDING, apply })),
    viewportSurface,
  ];
}
