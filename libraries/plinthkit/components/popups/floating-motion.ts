import type { ComputePositionReturn, Placement } from "@floating-ui/dom";
import { animationSpeedFast } from "../../utils/animation-speed";
import type { FloatingAnimation, FloatingStyle } from "../display/floating-placement";
import { placementMiddleware } from "../display/placement-middleware";

/** Gap between a tooltip or popover and its anchor, in px. */
const FLOATING_OFFSET = 8;
/** Closest a tooltip or popover comes to the viewport's edges, in px. */
const FLOATING_VIEWPORT_PADDING = 8;
/** Closest the arrow comes to the corners of its surface, in px. */
const ARROW_PADDING = 6;
/** How far from its place a tooltip or popover starts its entrance, in px. */
const ENTRANCE_DISTANCE = 32;

type Side = "top" | "bottom" | "left" | "right";
const sideOf = (placement: Placement): Side => placement.split("-")[0] as Side;

/** Offset, flip towards the start, shift on both axes, the arrow and hide, in that order. */
export function tooltipMiddleware(arrow: Element) {
  return placementMiddleware({
    offset: FLOATING_OFFSET,
    flip: { fallbackAxisSideDirection: "start" },
    shift: { mainAxis: true, crossAxis: true, padding: FLOATING_VIEWPORT_PADDING },
    arrow: { element: arrow, padding: ARROW_PADDING },
    hide: true,
  });
}

const ENTRANCE: Record<Side, [number, number]> = {
  top: [0, -ENTRANCE_DISTANCE],
  bottom: [0, ENTRANCE_DISTANCE],
  left: [-ENTRANCE_DISTANCE, 0],
  right: [ENTRANCE_DISTANCE, 0],
};

/** The hidden state: transparent and moved away from the reference on the placement's side. */
export const entranceStyle: FloatingAnimation = (result, style, translate) => {
  const [dx, dy] = ENTRANCE[sideOf(result.placement)];
  style["opacity"] = "0";
  style["transform"] = `${translate} translate(${dx}px, ${dy}px)`;
  addTransition(style);
};

/** The shown state: opaque in place, reached over the fast speed. */
export const shownStyle: FloatingAnimation = (_result, style) => {
  style["opacity"] = "1";
  addTransition(style);
};

function addTransition(style: FloatingStyle): void {
  style["transition"] =
    "opacity var(--animation-speed-fast) var(--animation-timing-function), " +
    "transform var(--animation-speed-fast) var(--animation-timing-function)";
}

const fastSpeed = (): number => (typeof document === "undefined" ? 0 : animationSpeedFast());

/** The common behaviour of tooltips and popovers: updates, blocking after a click, entrance and exit. */
export const FLOATING_MOTION = Object.freeze({
  autoUpdate: true,
  blockExternalInteractionsOnClick: true,
  animation: entranceStyle,
  animationShow: shownStyle,
  animationHide: entranceStyle,
  showRemoveTransitionDelay: fastSpeed,
  realUnmountDelay: fastSpeed,
});

/** Where the arrow sits against its surface for a placement, from the arrow step's offsets. */
export function arrowStyle(
  result: Pick<ComputePositionReturn, "placement" | "middlewareData">,
  round: (value: number) => number,
): Record<string, string> {
  const data = result.middlewareData.arrow;
  const x = data?.x !== undefined ? `${round(data.x)}px` : "";
  const y = data?.y !== undefined ? `${round(data.y)}px` : "";
  // Every edge is given, so that a flip leaves nothing of the former placement behind.
  const none = { top: "", bottom: "", left: "", right: "" };
  switch (sideOf(result.placement)) {
    case "top":
      return { ...none, top: "100%", left: x, transform: "" };
    case "bottom":
      return { ...none, bottom: "100%", left: x, transform: "rotate(180deg)" };
    case "left":
      return { ...none, left: "100%", top: y, transform: "rotate(-90deg)" };
    case "right":
      return { ...none, right: "100%", top: y, transform: "rotate(90deg)" };
  }
}
