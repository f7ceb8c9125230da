import { createUniqueId, type JSX } from "solid-js";
import styles from "./ProgressBar.module.css";

export interface ProgressBarProps {
  value: number;
  /** @default 100 */
  maximum?: number;
  label?: string;
}

/** The bounded value and its rounded percentage: a maximum below 1 counts as 1, a bad value as 0. */
export function progressOf(
  value: number,
  maximum: number | undefined,
): { value: number; maximum: number; percent: number } {
  const max = maximum !== undefined && Number.isFinite(maximum) ? Math.max(1, maximum) : 100;
  const bounded = Number.isFinite(value) ? Math.min(max, Math.max(0, value)) : 0;
  return { value: bounded, maximum: max, percent: Math.round((bounded * 100) / max) };
}

/** A captioned bar that shows how far a task has come. */
export function ProgressBar(props: ProgressBarProps): JSX.Element {
  const id = createUniqueId();
  const progress = (): ReturnType<typeof progressOf> => progressOf(props.value, props.maximum);
  return (
    <div class={styles.bar}>
      <div class={styles.caption}>
        <span id={`${id}-label`}>{props.label}</span>
        <span>{progress().percent}%</span>
      </div>
      <div
        class={styles.track}
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={progress().maximum}
        aria-valuenow={progress().value}
        aria-labelledby={`${id}-label`}
      >
        <div class={styles.fill} style={{ width: `${progress().percent}%` }} />
      </div>
    </div>
  );
}
