import {
  createEffect,
  createRenderEffect,
  createSignal,
  createUniqueId,
  on,
  onCleanup,
  Show,
  splitProps,
  untrack,
  type JSX,
} from "solid-js";
import { classNames } from "../class-names";
import { useFormValidator } from "../forms/Form";
import { bindFormField } from "./bind-form-field";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";
import { assertSingleInputAuthority } from "./input-authority";
import styles from "./InputCheckbox.module.css";

export type CheckboxValue = boolean | null;

export interface InputCheckboxProps extends Omit<
  JSX.InputHTMLAttributes<HTMLInputElement>,
  "checked" | "onChange" | "type" | "value"
> {
  checked?: CheckboxValue;
  defaultChecked?: CheckboxValue;
  field?: FormField | FormFieldPath;
  label?: string;
  labelHidden?: boolean;
  required?: boolean;
  indeterminate?: boolean;
  onValueChange?: (value: CheckboxValue) => void;
  validationFunction?: (value: CheckboxValue) => boolean;
}

// Long enough for the check mark's exit animation.
const MARK_EXIT_MS = 500;

/** null → true → false → null in indeterminate mode, else a plain toggle. */
export function nextCheckboxValue(value: CheckboxValue, indeterminate: boolean): CheckboxValue {
  if (!indeterminate) return value !== true;
  return value === null ? true : value === true ? false : null;
}

/** A native checkbox with a drawn check mark and, in indeterminate mode, a third state. */
export function InputCheckbox(props: InputCheckboxProps): JSX.Element {
  assertSingleInputAuthority(props, "checked", "defaultChecked", "field");
  const [own, native] = splitProps(props, [
    "checked",
    "defaultChecked",
    "field",
    "label",
    "labelHidden",
    "required",
    "indeterminate",
    "onValueChange",
    "validationFunction",
    "class",
    "id",
  ]);
  const id = own.id ?? createUniqueId();
  const controlled = "checked" in props;
  const empty = (): CheckboxValue => (own.indeterminate === true ? null : false);
  const [stored, setStored] = createSignal<CheckboxValue>(untrack(() => own.defaultChecked ?? empty()));
  const [invalid, setInvalid] = createSignal(false);
  const value = (): CheckboxValue => (controlled ? (own.checked ?? empty()) : stored());
  const skipped = (): boolean => native.disabled === true || native.readOnly === true;

  const validate = (): boolean => {
    if (untrack(skipped)) return true;
    const current = untrack(value);
    const ok = own.validationFunction
      ? own.validationFunction(current)
      : own.required !== true || current === true;
    setInvalid(!ok);
    return ok;
  };
  if ("field" in props) {
    bindFormField(
      () => own.field,
      (field) =>
        field.register(validate, stored, (written) =>
          setStored(typeof written === "boolean" ? written : empty()),
        ),
    );
  } else if (controlled) useFormValidator(validate, () => !skipped());

  const [markShown, setMarkShown] = createSignal(untrack(value) === true);
  createEffect(
    on(
      () => value() === true,
      (checked) => {
        if (checked) return setMarkShown(true);
        const timer = setTimeout(() => setMarkShown(false), MARK_EXIT_MS);
        onCleanup(() => clearTimeout(timer));
      },
    ),
  );

  let element: HTMLInputElement | undefined;
  createRenderEffect(() => {
    const current = value();
    if (!element) return;
    element.checked = current === true;
    element.indeterminate = current === null;
  });

  const onChange = (): void => {
    const next = nextCheckboxValue(untrack(value), own.indeterminate === true);
    if (!controlled) setStored(next);
    else if (element) {
      element.checked = untrack(value) === true;
      element.indeterminate = untrack(value) === null;
    }
    setInvalid(false);
    own.onValueChange?.(next);
  };

  return (
    <span class={classNames(styles.checkbox, own.class)}>
      <span class={styles.box}>
        <input
          {...native}
          ref={(input) => {
            element = input;
            input.checked = untrack(value) === true;
            input.indeterminate = untrack(value) === null;
          }}
          id={id}
          type="checkbox"
          class={classNames(styles.native, native.readOnly === true && styles.readOnly)}
          disabled={native.disabled === true || native.readOnly === true}
          required={own.required}
          aria-invalid={invalid()}
          aria-label={own.labelHidden === true ? own.label : undefined}
          onChange={onChange}
        />
        <Show when={markShown()}>
          <svg
            class={classNames(styles.mark, value() !== true && styles.leaving)}
            viewBox="0 0 16 16"
            aria-hidden="true"
          >
            <path d="M3 8.5l3 3 7-7" />
          </svg>
        </Show>
        <Show when={value() === null}>
          <span class={styles.bar} aria-hidden="true" />
        </Show>
      </span>
      <Show when={own.label !== undefined && own.labelHidden !== true}>
        <label for={id} class={styles.label}>
          {own.label}
          <Show when={own.required}> *</Show>
        </label>
      </Show>
    </span>
  );
}
