import {
  autoUpdate,
  computePosition,
  type ComputePositionReturn,
  type FloatingElement,
  type Middleware,
  type Placement,
  type ReferenceElement,
} from "@floating-ui/dom";
import { roundByDpr } from "../../utils/round-by-dpr";

/** Inline styles of the floating element, keyed by CSS property name ("transform", "visibility"). */
export type FloatingStyle = Record<string, string>;

/** Edits the style for one state of the element: the position result, the style and the translate text. */
export type FloatingAnimation = (
  result: ComputePositionReturn,
  style: FloatingStyle,
  translate: string,
) => void;

/** Where the floating element goes and how; the geometry is Floating UI's. */
const FADE_TRANSITION = "opacity var(--animation-speed-fast) var(--animation-timing-function)";

/** Transparent, reached over the fast speed: the hidden state of surfaces that only fade. */
export const fadedStyle: FloatingAnimation = (_result, style) => {
  style["opacity"] = "0";
  style["transition"] = FADE_TRANSITION;
};

/** Opaque, reached over the fast speed. */
export const opaqueStyle: FloatingAnimation = (_result, style) => {
  style["opacity"] = "1";
  style["transition"] = FADE_TRANSITION;
};

export interface FloatingPlacementRequest {
  readonly reference: ReferenceElement;
  readonly floating: FloatingElement;
  readonly placement?: Placement | undefined;
  readonly middleware?: readonly (Middleware | null | undefined | false)[] | undefined;
}

/** The platform the floating controller works with; tests pass their own. */
export interface FloatingPlatform {
  computePosition(request: FloatingPlacementRequest): Promise<ComputePositionReturn>;
  autoUpdate(reference: ReferenceElement, floating: FloatingElement, update: () => void): () => void;
  requestFrame(callback: () => void): number;
  cancelFrame(id: number): void;
  setTimeout(callback: () => void, delay: number): unknown;
  clearTimeout(id: unknown): void;
  /** Rounds a length to device pixels. */
  round(value: number): number;
  reportError(error: unknown): void;
}

/** Every floating element is positioned against the viewport, so that scrolling containers never clip it. */
export const FLOATING_STRATEGY = "fixed";

/** Computes the position with Floating UI, always with the fixed strategy. */
export function computeFloatingPosition(request: FloatingPlacementRequest): Promise<ComputePositionReturn> {
  return computePosition(request.reference, request.floating, {
    strategy: FLOATING_STRATEGY,
    ...(request.placement ? { placement: request.placement } : {}),
    middleware: [...(request.middleware ?? [])],
  });
}

const TRANSLATE = /translate(?:3d|X|Y)?\([^)]*\)/g;

/**
 * The style that places the element at the result: additional styles first, then a translate rounded to
 * device pixels behind any other transforms they give; hidden when the hide step reports the reference hidden.
 */
export function floatingStyle(
  result: ComputePositionReturn,
  additional: FloatingStyle | undefined,
  round: (value: number) => number,
): { style: FloatingStyle; translate: string } {
  const translate = `translate(${round(result.x)}px, ${round(result.y)}px)`;
  const style: FloatingStyle = { ...additional };
  const others = (additional?.["transform"] ?? "").replace(TRANSLATE, "").trim();
  style["transform"] = others ? `${others} ${translate}` : translate;
  style["visibility"] = result.middlewareData.hide?.referenceHidden ? "hidden" : "visible";
  return { style, translate };
}

/** A zero-size reference at a point of the viewport, in the context of an element (text tooltips). */
export function pointReference(x: number, y: number, contextElement?: Element): ReferenceElement {
  const rect = { x, y, left: x, top: y, right: x, bottom: y, width: 0, height: 0 };
  return { getBoundingClientRect: () => rect, ...(contextElement ? { contextElement } : {}) };
}

const report = (error: unknown): void => {
  if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  else
    setTimeout(() => {
      throw error;
    });
};

/** The platform of floating elements in the page: Floating UI, animation frames and timers. */
export const browserFloatingPlatform: FloatingPlatform = Object.freeze({
  computePosition: computeFloatingPosition,
  autoUpdate: (reference: ReferenceElement, floating: FloatingElement, update: () => void) =>
    autoUpdate(reference, floating, update),
  requestFrame: (callback: () => void) => requestAnimationFrame(callback),
  cancelFrame: (id: number) => cancelAnimationFrame(id),
  setTimeout: (callback: () => void, delay: number) => setTimeout(callback, delay),
  clearTimeout: (id: unknown) => clearTimeout(id as ReturnType<typeof setTimeout>),
  round: roundByDpr,
  reportError: report,
});
