import type { JSX } from "solid-js";
import styles from "./Table.module.css";

/** A row's action buttons, centred in one group. */
export function TableActionsCell(props: { label: string; children?: JSX.Element }): JSX.Element {
  return (
    <div role="group" aria-label={props.label} class={styles.actionsCell}>
      {props.children}
    </div>
  );
}
