import type { JSX } from "solid-js";
import { classNames } from "../class-names";
import styles from "./TooltipArrow.module.css";

/** The 14 × 14 triangle pointing at a tooltip's or a popover's reference, its tip rounded. */
export function TooltipArrow(props: { ref?: (element: SVGSVGElement) => void; class?: string }): JSX.Element {
  return (
    <svg
      ref={props.ref}
      class={classNames(styles.arrow, props.class)}
      width="14"
      height="14"
      viewBox="0 0 14 14"
      aria-hidden="true"
    >
      <path d="M0 0 H14 L8.1 6.4 Q7 7.6 5.9 6.4 Z" />
    </svg>
  );
}
