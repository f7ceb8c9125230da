import {
  arrow,
  flip,
  hide,
  offset,
  shift,
  size,
  type ArrowOptions,
  type FlipOptions,
  type HideOptions,
  type Middleware,
  type OffsetOptions,
  type ShiftOptions,
  type SizeOptions,
} from "@floating-ui/dom";

/** The settings of each placement step an overlay uses; a step left out is not run. */
export interface PlacementSteps {
  offset?: OffsetOptions;
  flip?: FlipOptions | true;
  shift?: ShiftOptions | true;
  size?: SizeOptions;
  arrow?: ArrowOptions & { element: Element };
  hide?: HideOptions | true;
}

/**
 * Floating UI's steps in the one order that works: the gap first, then flipping and shifting inside the
 * viewport, sizing to the room left, the arrow against the final position, and hiding last.
 */
export const PLACEMENT_STEP_ORDER = ["offset", "flip", "shift", "size", "arrow", "hide"] as const;

const settings = <T extends object>(value: T | true): T | undefined => (value === true ? undefined : value);

/** The middleware list for the given steps, each a named step of Floating UI's pipeline. */
export function placementMiddleware(steps: PlacementSteps): Middleware[] {
  const build: { [K in keyof PlacementSteps]-?: (value: NonNullable<PlacementSteps[K]>) => Middleware } = {
    offset: (value) => offset(value),
    flip: (value) => flip(settings(value)),
    shift: (value) => shift(settings(value)),
    size: (value) => size(value),
    arrow: (value) => arrow(value),
    hide: (value) => hide(settings(value)),
  };
  const list: Middleware[] = [];
  for (const name of PLACEMENT_STEP_ORDER) {
    const value = steps[name];
    if (value === undefined) continue;
    list.push((build[name] as (v: typeof value) => Middleware)(value));
  }
  return list;
}
