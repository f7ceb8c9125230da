import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import styles from "./Table.module.css";

// The bar creeps towards full: each second closes a share of the remaining gap.
const CREEP_PER_SECOND = 0.15;

/** Below the rows: an empty strip, or a progress track while loading; hidden when there are rows. */
export function TableStateBody(props: { columns: number; loading: boolean; shown: boolean }): JSX.Element {
  const [progress, setProgress] = createSignal(0);
  const timer = setInterval(() => setProgress((value) => value + (1 - value) * CREEP_PER_SECOND), 1000);
  onCleanup(() => clearInterval(timer));
  return (
    <tbody class={styles.stateBody} hidden={!props.shown}>
      <tr class={styles.row}>
        <td colSpan={props.columns} class={props.loading ? styles.loadingState : styles.emptyState}>
          <Show when={props.loading}>
            <div class={styles.progressTrack} role="progressbar" aria-busy="true">
              <div class={styles.progressBar} style={{ transform: `scaleX(${progress()})` }} />
            </div>
          </Show>
        </td>
      </tr>
    </tbody>
  );
}
