import type { JSX } from "solid-js";
import type { OverlayEngineProps } from "../overlay/overlay-engine";
import type { FloatingSessionPayload } from "./floating-session";
import { RawFloatingElement, type RawFloatingElementProps } from "./RawFloatingElement";

export type FloatingSurfaceProps<TSource> = Omit<
  RawFloatingElementProps,
  "visibleReason" | "referenceElement" | "allowedClickAreas" | "lockOpen"
> & {
  readonly engine: OverlayEngineProps<FloatingSessionPayload<TSource>>;
};

/**
 * The floating element of an engine's slot: it shows the slot's session while the slot is open, reports
 * its exit to the slot and tells the opener when it closes on its own.
 */
export function FloatingSurface<TSource>(props: FloatingSurfaceProps<TSource>): JSX.Element {
  const payload = (): FloatingSessionPayload<TSource> | undefined => props.engine.session?.payload;
  return (
    <RawFloatingElement
      {...props}
      visibleReason={props.engine.open ? (payload()?.visibleReason() ?? "none") : "none"}
      referenceElement={payload()?.referenceElement}
      allowedClickAreas={payload()?.allowedClickAreas ?? []}
      lockOpen={payload()?.lockOpen() ?? false}
      onFloatingElementVisibleReasonChange={(reason) => {
        props.onFloatingElementVisibleReasonChange?.(reason);
        if (reason !== "none" || !props.engine.open) return;
        const current = payload();
        props.engine.close("outside");
        current?.notifyClose();
      }}
      onMount={() => {
        props.engine.release("mounted");
        props.onMount?.();
      }}
      onUnmount={() => {
        props.onUnmount?.();
        props.engine.release("unmounted");
      }}
      onFloatingElementMouseEnter={(event) => {
        payload()?.onFloatingMouseEnter();
        props.onFloatingElementMouseEnter?.(event);
      }}
      onFloatingElementMouseLeave={(event) => {
        payload()?.onFloatingMouseLeave();
        props.onFloatingElementMouseLeave?.(event);
      }}
    />
  );
}
