import type { Middleware } from "@floating-ui/dom";
import { detectOverflow, shift, size } from "@floating-ui/dom";

/** Room kept between the list and the viewport's edges, in px. */
export const SELECTION_LIST_PADDING = 8;

/** The index `step` enabled options away from `from` (wrapping), or -1 when none is enabled. */
export function stepEnabled(
  count: number,
  disabled: (i: number) => boolean,
  from: number,
  step: 1 | -1,
): number {
  for (let n = 1; n <= count; n++) {
    const i = (((from + step * n) % count) + count) % count;
    if (!disabled(i)) return i;
  }
  return -1;
}

export function firstEnabled(count: number, disabled: (i: number) => boolean): number {
  return stepEnabled(count, disabled, -1, 1);
}

export function lastEnabled(count: number, disabled: (i: number) => boolean): number {
  return stepEnabled(count, disabled, 0, -1);
}

/** The first rendered row: whole blocks of `maxRows`, one block kept above the visible one. */
export function virtualWindowStart(
  scrollTop: number,
  rowHeight: number,
  maxRows: number,
  count: number,
): number {
  const block = Math.max(0, Math.floor(scrollTop / rowHeight / maxRows) - 1);
  return Math.min(block * maxRows, Math.max(0, count - 3 * maxRows));
}

export interface SelectionPlacementOptions {
  /** Height the list needs, in px. */
  expectedHeight: () => number;
}

/** Below the anchor when the list fits there, else above when it fits or overflows less there. */
export function selectionPlacement(options: SelectionPlacementOptions): Middleware {
  return {
    name: "selection-placement",
    async fn(state) {
      const overflow = await detectOverflow(state, {
        padding: SELECTION_LIST_PADDING,
        elementContext: "reference",
      });
      const height = options.expectedHeight();
      // Overflow of the reference on a side is negative room left there.
      const below = -overflow.bottom;
      const above = -overflow.top;
      const wanted =
        height <= below ? "bottom-start" : height <= above || above > below ? "top-start" : "bottom-start";
      if (state.placement === wanted) return {};
      return { reset: { placement: wanted } };
    },
  };
}

export interface SelectionListMiddlewareOptions extends SelectionPlacementOptions {
  /** A CSS width the list is at least as wide as, beside the anchor's width. */
  minWidth: () => string | undefined;
  /** The element that takes the sizes; the floating element itself when none is given. */
  target: () => HTMLElement | undefined;
}

/** Placement, then a size at least the anchor's (or `minWidth`) and at most the room left, then shift. */
export function selectionListMiddleware(options: SelectionListMiddlewareOptions): Middleware[] {
  return [
    selectionPlacement(options),
    size({
      padding: SELECTION_LIST_PADDING,
      apply({ rects, availableWidth, availableHeight, elements }) {
        const style = (options.target() ?? elements.floating).style;
        const minWidth = options.minWidth();
        style.minWidth = minWidth
          ? `max(${rects.reference.width}px, ${minWidth})`
          : `${rects.reference.width}px`;
        style.maxWidth = `${Math.max(0, availableWidth)}px`;
        style.maxHeight = `${Math.max(0, availableHeight)}px`;
      },
    }),
    shift({ padding: SELECTION_LIST_PADDING }),
  ];
}
