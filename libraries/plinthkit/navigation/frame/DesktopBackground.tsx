import type { JSX } from "solid-js";
import styles from "./DesktopWindowManager.module.css";

/** The decorative layers behind the whole frame. */
export function DesktopBackground(): JSX.Element {
  return (
    <div class={styles.background} aria-hidden="true">
      <div class={styles.backgroundGradient} />
      <div class={`${styles.backgroundNoise} noise-background`} />
    </div>
  );
}
