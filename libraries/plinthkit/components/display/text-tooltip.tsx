import type { Placement } from "@floating-ui/dom";
import { createUniqueId, getOwner, onCleanup, useContext } from "solid-js";
import { OverlayHostContext, useOverlayHost } from "../overlay/overlay-context";
import type { AnyOverlaySession } from "../overlay/overlay-engine";
import { tooltipEngine } from "../popups/tooltip-engine";
import { pointReference } from "./floating-placement";
import type { FloatingSessionPayload } from "./floating-session";

export interface TextTooltipSource {
  readonly text: string;
  readonly id: string;
  readonly placement: Placement;
}

export interface TextTooltipController {
  showAtPoint(text: string, x: number, y: number, element: Element): void;
  showAtCursor(text: string, event: PointerEvent | MouseEvent, element: Element): void;
  hide(): void;
}

function removeDescription(element: Element, id: string): void {
  const rest = (element.getAttribute("aria-describedby") ?? "").split(/\s+/).filter((t) => t && t !== id);
  if (rest.length) element.setAttribute("aria-describedby", rest.join(" "));
  else element.removeAttribute("aria-describedby");
}

/** Text tooltips shown at a point (cells, truncated labels); null outside an `OverlayHost`. */
export function createTextTooltipController(): TextTooltipController | null {
  if (!useContext(OverlayHostContext)) return null;
  const host = useOverlayHost();
  const controllerId = createUniqueId();
  let counter = 0;
  let current: AnyOverlaySession | undefined;

  const closeCurrent = (reason: "programmatic" | "owner-dispose"): void => {
    const session = current;
    if (session) host.deactivate(session, reason, reason === "owner-dispose");
  };
  const hideTooltip = (): void => closeCurrent("programmatic");

  const showAtPoint = (text: string, x: number, y: number, element: Element): void => {
    if (!text.trim()) return;
    hideTooltip();
    const id = `plinthkit-text-tooltip-${controllerId}-${++counter}`;
    let closed = false;
    const payload: FloatingSessionPayload<TextTooltipSource> = {
      source: { text, id, placement: "top" },
      referenceElement: pointReference(x, y, element),
      allowedClickAreas: [],
      visibleReason: () => "hover",
      lockOpen: () => false,
      notifyClose: () => undefined,
      setVisibleReason: () => undefined,
      onFloatingMouseEnter: () => undefined,
      onFloatingMouseLeave: () => undefined,
    };
    const session: AnyOverlaySession = Object.freeze({
      id: Symbol(id),
      engine: tooltipEngine as never,
      pool: null,
      payload: payload as never,
      close: () => {
        if (closed) return;
        closed = true;
        if (current === session) current = undefined;
        removeDescription(element, id);
      },
    });
    const described = element.getAttribute("aria-describedby");
    element.setAttribute("aria-describedby", described ? `${described} ${id}` : id);
    current = session;
    host.activate(session);
  };

  // A gone owner's tooltip is dropped at once: an exit animation would outlive it (and its anchor).
  if (getOwner()) onCleanup(() => closeCurrent("owner-dispose"));
  return Object.freeze({
    showAtPoint,
    showAtCursor: (text: string, event: PointerEvent | MouseEvent, element: Element) =>
      showAtPoint(text, event.clientX, event.clientY, element),
    hide: hideTooltip,
  });
}
