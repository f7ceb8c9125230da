import { createComputed, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { resolveFormField, useFormValidator } from "../forms/Form";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";

/** How a select's value is held: controlled (`value`), own (`defaultValue`) or through a form `field`. */
export interface SelectValueProps<V> {
  value?: V | null;
  defaultValue?: V | null;
  field?: FormField | FormFieldPath;
  disabled?: boolean;
  readonly?: boolean;
  required?: boolean;
  validationFunction?: (value: V | null) => boolean;
}

export interface SelectValue<V> {
  readonly value: Accessor<V | null>;
  /** Takes a chosen value: own state unless controlled, and the invalid mark clears. */
  readonly set: (value: V | null) => void;
  readonly invalid: Accessor<boolean>;
  /** Runs the checks and marks the select; true when it passes. */
  readonly validate: () => boolean;
}

/**
 * The value authority of a select and its registration: field-bound selects register through their field,
 * controlled ones with the nearest form. `present` tells whether a value is among the current items;
 * `onExternalChange` runs when the controlled or field value changes from outside.
 */
export function createSelectValue<V>(
  props: SelectValueProps<V>,
  present: (value: V) => boolean,
  onExternalChange: () => void,
): SelectValue<V> {
  const [own, setOwn] = createSignal<V | null>(untrack(() => props.defaultValue ?? null));
  const [invalid, setInvalid] = createSignal(false);
  const controlled = (): boolean => "value" in props && !props.field;
  const value = (): V | null => (controlled() ? (props.value ?? null) : own());

  const check = (): boolean => {
    if (props.disabled || props.readonly) return true;
    const current = value();
    if (current !== null && !present(current)) return false;
    if (props.validationFunction) return props.validationFunction(current);
    return !props.required || current !== null;
  };
  const validate = (): boolean => {
    const ok = check();
    setInvalid(!ok);
    return ok;
  };

  const fieldProp = untrack(() => props.field);
  if (fieldProp !== undefined) {
    const field = resolveFormField(fieldProp);
    const unregister = field.register(validate, own, (loaded) => {
      onExternalChange();
      setInvalid(false);
      setOwn(() => (loaded === undefined ? null : (loaded as V | null)));
    });
    onCleanup(unregister);
  } else {
    useFormValidator(validate, controlled);
  }

  createComputed(
    on(
      () => (controlled() ? props.value : undefined),
      () => onExternalChange(),
      { defer: true },
    ),
  );

  return Object.freeze({
    value,
    set: (next: V | null) => {
      setInvalid(false);
      if (!controlled()) setOwn(() => next);
    },
    invalid,
    validate,
  });
}
