import type { JSX } from "solid-js";
import { classNames } from "../class-names";
import { useViewport } from "./ViewportProvider";
import styles from "./Foreground.module.css";

export interface ForegroundProps {
  class?: string;
  ref?: (element: HTMLDivElement) => void;
  children?: JSX.Element;
}

/** The application's visible layer: inert, hidden from assistive technology and transparent until ready. */
export function Foreground(props: ForegroundProps): JSX.Element {
  const context = useViewport();
  const pending = (): boolean => !(context?.ready() ?? true);
  return (
    <div
      ref={(element) => props.ref?.(element)}
      class={classNames(styles.foreground, pending() && styles.pending, props.class)}
      inert={pending()}
      aria-hidden={pending() ? "true" : undefined}
      aria-busy={pending() ? "true" : undefined}
      data-pending={pending() ? "" : undefined}
    >
      {props.children}
    </div>
  );
}
