import type { Placement } from "@floating-ui/dom";
import { createUniqueId, getOwner, onCleanup, useContext, type JSX } from "solid-js";
import { OverlayHostContext, useOverlayHost } from "../overlay/overlay-context";
import {
  defineOverlayEngine,
  type AnyOverlaySession,
  type OverlayEngineProps,
} from "../overlay/overlay-engine";
import { FloatingSurface } from "./FloatingSurface";
import { pointReference } from "./floating-placement";
import { placementMiddleware } from "./placement-middleware";
import type { FloatingSessionPayload } from "./floating-session";
import styles from "./TextTooltip.module.css";

export interface TextTooltipSource {
  readonly text: string;
  readonly id: string;
  readonly placement: Placement;
}

/** Gap between a text tooltip and its anchor, in px. */
const TOOLTIP_OFFSET = 8;
/** Closest a tooltip comes to the viewport's edges, in px. */
const TOOLTIP_VIEWPORT_PADDING = 8;

const TOOLTIP_MIDDLEWARE = placementMiddleware({
  offset: TOOLTIP_OFFSET,
  flip: true,
  shift: { padding: TOOLTIP_VIEWPORT_PADDING },
  hide: true,
});

function TextTooltip(props: OverlayEngineProps<FloatingSessionPayload<TextTooltipSource>>): JSX.Element {
  const source = (): TextTooltipSource | undefined => props.session?.payload.source;
  return (
    <FloatingSurface
      engine={props}
      placement={source()?.placement ?? "top"}
      middleware={TOOLTIP_MIDDLEWARE}
      autoUpdate
      dismissible
    >
      <div class={styles.tooltip} role="tooltip" id={source()?.id}>
        {source()?.text}
      </div>
    </FloatingSurface>
  );
}

/** The passive engine of text tooltips: it shows beside any open popover, select or menu. */
export const textTooltipEngine = defineOverlayEngine("text-tooltip", TextTooltip, true);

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

  const hideTooltip = (): void => {
    const session = current;
    if (session) host.deactivate(session, "programmatic", false);
  };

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
      engine: textTooltipEngine as never,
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

  if (getOwner()) onCleanup(hideTooltip);
  return Object.freeze({
    showAtPoint,
    showAtCursor: (text: string, event: PointerEvent | MouseEvent, element: Element) =>
      showAtPoint(text, event.clientX, event.clientY, element),
    hide: hideTooltip,
  });
}
