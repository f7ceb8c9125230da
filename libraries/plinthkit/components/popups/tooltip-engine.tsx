import { createSignal, type JSX } from "solid-js";
import { roundByDpr } from "../../utils/round-by-dpr";
import { FloatingSurface } from "../display/FloatingSurface";
import type { FloatingSessionPayload } from "../display/floating-session";
import type { TextTooltipSource } from "../display/text-tooltip";
import { defineOverlayEngine, type OverlayEngineProps } from "../overlay/overlay-engine";
import { arrowStyle, FLOATING_MOTION, tooltipMiddleware } from "./floating-motion";
import { TooltipArrow } from "./TooltipArrow";
import styles from "./Tooltip.module.css";

function Tooltip(props: OverlayEngineProps<FloatingSessionPayload<TextTooltipSource>>): JSX.Element {
  const [arrow, setArrow] = createSignal<SVGSVGElement>();
  const source = (): TextTooltipSource | undefined => props.session?.payload.source;
  const middleware = () => {
    const element = arrow();
    return element ? tooltipMiddleware(element) : [];
  };
  return (
    <FloatingSurface
      engine={props}
      placement={source()?.placement ?? "top"}
      middleware={middleware()}
      {...FLOATING_MOTION}
      dismissible={false}
      onCompute={(result) => {
        const element = arrow();
        if (!element) return;
        for (const [name, value] of Object.entries(arrowStyle(result, roundByDpr)))
          element.style.setProperty(name, value);
      }}
    >
      <span class={styles.tooltip} role="tooltip" id={source()?.id}>
        {source()?.text}
        <TooltipArrow ref={setArrow} class={styles.arrow} />
      </span>
    </FloatingSurface>
  );
}

/** The passive engine of tooltips: it shows beside any open popover, select or menu. */
export const tooltipEngine = defineOverlayEngine("tooltip", Tooltip, true);
