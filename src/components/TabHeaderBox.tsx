import type { JSX } from "solid-js";
import styles from "./TabHeaderBox.module.css";

/** The box around the tab bar of a list page. */
export function TabHeaderBox(props: { readonly children: JSX.Element }): JSX.Element {
  return <div class={styles.tabHeaderBox}>{props.children}</div>;
}
