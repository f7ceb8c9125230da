import type { JSX } from "solid-js";
import { classNames } from "../class-names";
import styles from "./LoadingSpinner.module.css";

export type PaletteColor = "primary" | "information" | "success" | "warning" | "danger";

const PALETTE: readonly string[] = ["primary", "information", "success", "warning", "danger"];

export interface LoadingSpinnerProps {
  /** In rem. @default 3 */
  size?: number;
  /** @default true */
  active?: boolean;
  /** A palette color, or any CSS color. @default the current text color */
  color?: PaletteColor | (string & {});
  class?: string;
}

/** A ring with a faint track and an arc that turns once per second. */
export function LoadingSpinner(props: LoadingSpinnerProps): JSX.Element {
  const size = (): number => props.size ?? 3;
  const color = (): string | undefined =>
    props.color && PALETTE.includes(props.color) ? `var(--palette-${props.color}-c6)` : props.color;
  return (
    <span
      class={classNames(styles.spinner, props.active === false && styles.paused, props.class)}
      style={{ width: `${size()}rem`, height: `${size()}rem`, "--spinner-color": color() }}
      role="progressbar"
      aria-busy="true"
    >
      <svg class={styles.svg} viewBox="0 0 24 24" fill="none" aria-hidden="true">
        <circle class={styles.track} cx="12" cy="12" r="10" stroke="currentColor" stroke-width="2.4" />
        <path d="M12 2 a10 10 0 0 1 10 10" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" />
      </svg>
    </span>
  );
}
