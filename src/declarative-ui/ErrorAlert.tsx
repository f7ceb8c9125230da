import { Show, type JSX } from "solid-js";
import styles from "./ErrorAlert.module.css";

/** A failure's text in a bordered box of the danger colour; nothing without one. */
export function ErrorAlert(props: { readonly text: string | null | undefined }): JSX.Element {
  return (
    <Show when={props.text}>
      {(text) => (
        <div role="alert" class={styles.alert}>
          {text()}
        </div>
      )}
    </Show>
  );
}
