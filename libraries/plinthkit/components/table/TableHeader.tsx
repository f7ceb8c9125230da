import { Show, type JSX } from "solid-js";
import { classNames } from "../class-names";
import styles from "./TableSummary.module.css";

export interface TableHeaderProps {
  actions?: JSX.Element;
  class?: string;
  children?: JSX.Element;
}

/** The bar above a list: a summary area and, when given, actions on the right. */
export function TableHeader(props: TableHeaderProps): JSX.Element {
  return (
    <div class={classNames(styles.header, props.class)}>
      <div class={styles.summary}>{props.children}</div>
      <Show when={props.actions}>
        <div class={styles.actions}>{props.actions}</div>
      </Show>
    </div>
  );
}

export interface TableMetricProps {
  label?: string;
  unit?: string;
  emphasis?: "primary";
  children?: JSX.Element;
}

/** One label, value and unit. */
export function TableMetric(props: TableMetricProps): JSX.Element {
  return (
    <span class={classNames(styles.metric, props.emphasis === "primary" && styles.primary)}>
      <Show when={props.label}>
        <span class={styles.label}>{props.label}</span>
      </Show>
      <span class={styles.value}>{props.children}</span>
      <Show when={props.unit}>
        <span class={styles.label}>{props.unit}</span>
      </Show>
    </span>
  );
}
