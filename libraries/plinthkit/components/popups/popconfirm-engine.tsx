import type { Placement } from "@floating-ui/dom";
import { createSignal, createUniqueId, Show, type Accessor, type JSX } from "solid-js";
import { focusTrap } from "../../focus/focus-trap";
import { roundByDpr } from "../../utils/round-by-dpr";
import { classNames } from "../class-names";
import { RawFloatingElement } from "../display/RawFloatingElement";
import type { FloatingSessionPayload } from "../display/floating-session";
import { defineOverlayEngine, type OverlayEngineProps } from "../overlay/overlay-engine";
import { arrowStyle, FLOATING_MOTION, tooltipMiddleware } from "./floating-motion";
import { TooltipArrow } from "./TooltipArrow";
import styles from "./Popconfirm.module.css";

export type PopoverIconColor = "primary" | "information" | "success" | "warning" | "error" | "text";

/** What an opener gives the popover engine; title and content are the opener's kept-alive builds. */
export interface PopoverSource {
  readonly title: Accessor<JSX.Element>;
  readonly content: Accessor<JSX.Element>;
  readonly placement: Placement;
  readonly icon?: string;
  readonly iconColor: PopoverIconColor;
  readonly trapFocus: boolean;
  readonly onMountedChange: (mounted: boolean) => void;
}

const ICON_CLASS: Record<PopoverIconColor, string | undefined> = {
  primary: styles.iconPrimary,
  information: styles.iconInformation,
  success: styles.iconSuccess,
  warning: styles.iconWarning,
  error: styles.iconError,
  text: styles.iconText,
};

function Popover(props: OverlayEngineProps<FloatingSessionPayload<PopoverSource>>): JSX.Element {
  const titleId = createUniqueId();
  const [arrow, setArrow] = createSignal<SVGSVGElement>();
  const [front, setFront] = createSignal<SVGSVGElement>();
  const [dialog, setDialog] = createSignal<HTMLElement>();
  const [settled, setSettled] = createSignal(false);
  const [shown, setShown] = createSignal(false);
  const payload = (): FloatingSessionPayload<PopoverSource> | undefined => props.session?.payload;
  const source = (): PopoverSource | undefined => payload()?.source;
  const locked = (): boolean => payload()?.lockOpen() ?? false;
  focusTrap({ element: dialog, enabled: () => shown() && (source()?.trapFocus ?? false) });
  return (
    <RawFloatingElement
      visibleReason={props.open ? (payload()?.visibleReason() ?? "none") : "none"}
      referenceElement={payload()?.referenceElement}
      // While locked every press counts as allowed, so that no outside press closes the popover.
      allowedClickAreas={locked() ? [document.documentElement] : (payload()?.allowedClickAreas ?? [])}
      lockOpen={locked()}
      placement={source()?.placement ?? "top"}
      middleware={arrow() ? tooltipMiddleware(arrow() as SVGSVGElement) : []}
      {...FLOATING_MOTION}
      onFloatingElementVisibleReasonChange={(reason) => {
        setShown(reason !== "none");
        if (reason !== "none") return;
        setSettled(false);
        if (!props.open) return;
        const current = payload();
        props.close("outside");
        current?.notifyClose();
      }}
      onOpen={() => setSettled(true)}
      onMount={() => {
        props.release("mounted");
        source()?.onMountedChange(true);
      }}
      onUnmount={() => {
        source()?.onMountedChange(false);
        props.release("unmounted");
      }}
      onFloatingElementMouseEnter={() => payload()?.onFloatingMouseEnter()}
      onFloatingElementMouseLeave={() => payload()?.onFloatingMouseLeave()}
      onCompute={(result) => {
        for (const element of [arrow(), front()])
          for (const [name, value] of Object.entries(arrowStyle(result, roundByDpr)))
            element?.style.setProperty(name, value);
      }}
    >
      <section
        ref={setDialog}
        class={classNames(styles.popover, source()?.icon && styles.withIcon, !settled() && styles.unsettled)}
        role="dialog"
        aria-labelledby={titleId}
      >
        <div class={styles.titleRow}>
          <Show when={source()?.icon}>
            <span
              class={classNames(
                "material-symbols-outlined",
                styles.icon,
                ICON_CLASS[source()?.iconColor ?? "text"],
              )}
              aria-hidden="true"
            >
              {source()?.icon}
            </span>
          </Show>
          <div id={titleId} class={styles.title}>
            {source()?.title()}
          </div>
        </div>
        <div class={styles.content}>{source()?.content()}</div>
        <TooltipArrow ref={setArrow} class={styles.arrowShadow} />
        <TooltipArrow ref={setFront} class={styles.arrow} />
      </section>
    </RawFloatingElement>
  );
}

/** The engine of confirmation popovers. */
export const popconfirmEngine = defineOverlayEngine("popconfirm", Popover);
