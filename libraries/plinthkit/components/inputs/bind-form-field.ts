import { createRenderEffect, onCleanup, untrack, type Accessor } from "solid-js";
import { resolveFormField } from "../forms/Form";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";

/** Registers with the given field (or the nearest form's field of a path) for as long as it stays the same. */
export function bindFormField(
  field: Accessor<FormField | FormFieldPath | undefined>,
  register: (field: FormField) => () => void,
): void {
  createRenderEffect(() => {
    const given = field();
    if (given === undefined) return;
    const resolved = resolveFormField(given);
    onCleanup(untrack(() => register(resolved)));
  });
}
