import { Show, type JSX } from "solid-js";
import { classNames } from "../class-names";
import styles from "./Field.module.css";

export interface FieldProps {
  id: string;
  label?: string;
  noLabel?: boolean;
  required?: boolean;
  error?: string;
  filled?: boolean;
  invalid?: boolean;
  class?: string;
  children?: JSX.Element;
}

/** The frame of an input: the control, its label and its error line. */
export function Field(props: FieldProps): JSX.Element {
  const hasLabel = (): boolean => props.label !== undefined && props.label !== "" && props.noLabel !== true;
  return (
    <div
      class={classNames(
        styles.item,
        props.noLabel === true && styles.noLabel,
        props.filled === true && styles.filled,
        props.invalid === true && styles.invalid,
        props.class,
      )}
    >
      {props.children}
      <label for={props.id} class={classNames(styles.label, !hasLabel() && styles.hidden)}>
        {props.label}
        <Show when={props.required}> *</Show>
      </label>
      <div
        role="alert"
        id={`${props.id}-error`}
        class={classNames(styles.error, (props.error === undefined || props.error === "") && styles.hidden)}
      >
        {props.error}
      </div>
    </div>
  );
}
