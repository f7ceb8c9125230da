import { Show, type JSX } from "solid-js";
import styles from "./Machines.module.css";

/** The words a connection state is shown and exported with; "" when it is unknown. */
export function onlineText(online: boolean | null): string {
  if (online === null) return "";
  return online ? "Online" : "Offline";
}

/** A machine's connection badge: nothing while its state is unknown. */
export function MachineStatus(props: { readonly online: boolean | null }): JSX.Element {
  return (
    <Show when={props.online !== null}>
      <span class={`${styles.badge} ${props.online ? styles.online : styles.offline}`}>
        {onlineText(props.online)}
      </span>
    </Show>
  );
}
