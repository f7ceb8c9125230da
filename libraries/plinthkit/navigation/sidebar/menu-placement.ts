import { autoUpdate, computePosition, flip, offset, shift, type Placement } from "@floating-ui/dom";
import type { ViewportMetrics } from "../../components/layout/viewport-metrics";

const EDGE_PX = 8;
const MIN_HEIGHT_PX = 44;

export interface MenuPadding {
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  readonly left: number;
}

/** The distance a popup keeps from the viewport's edges, safe areas included. */
export function menuPadding(metrics: ViewportMetrics | undefined): MenuPadding {
  const area = metrics?.safeArea;
  return {
    top: EDGE_PX + Math.max(area?.top ?? 0, metrics?.visualTop ?? 0),
    bottom: EDGE_PX + Math.max(area?.bottom ?? 0, metrics?.visualBottom ?? 0),
    left: EDGE_PX + (area?.left ?? 0),
    right: EDGE_PX + (area?.right ?? 0),
  };
}

export interface PlacedPosition {
  readonly x: number;
  readonly y: number;
  readonly maxHeight: number;
}

/**
 * Keeps a popup placed against its reference while anything moves; a placement that arrives after a
 * newer one was requested is dropped. Returns the stopper.
 */
export function followPlacement(
  reference: { getBoundingClientRect(): DOMRect },
  popup: HTMLElement,
  placement: Placement,
  padding: () => MenuPadding,
  onPlaced: (position: PlacedPosition) => void,
): () => void {
  let request = 0;
  const update = (): void => {
    const mine = ++request;
    const pad = padding();
    void computePosition(reference, popup, {
      strategy: "fixed",
      placement,
      middleware: [offset(EDGE_PX), flip({ padding: pad }), shift({ padding: pad })],
    }).then(({ x, y }) => {
      if (mine !== request) return;
      onPlaced({
        x: Math.round(x),
        y: Math.round(y),
        maxHeight: Math.max(MIN_HEIGHT_PX, window.innerHeight - pad.top - pad.bottom),
      });
    });
  };
  const stop = autoUpdate(reference as Element, popup, update);
  return () => {
    request++;
    stop();
  };
}
