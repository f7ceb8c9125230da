import { createComputed, createContext, onCleanup, useContext, type Accessor, type JSX } from "solid-js";
import type { FormCommit, FormDataHandler, FormField, FormValidate } from "./form-data-handler-core";
import type { FormFieldPath } from "./form-path";

const FormContext = createContext<Accessor<FormDataHandler | undefined>>();
// The forms whose validators a boundary keeps away from the inputs below it.
const BoundaryContext = createContext<ReadonlySet<FormDataHandler>>(new Set<FormDataHandler>());

export interface FormProps {
  formDataHandler: FormDataHandler;
  children?: JSX.Element;
}

/** Provides its handler to the inputs placed inside it. */
export function Form(props: FormProps): JSX.Element {
  return <FormContext.Provider value={() => props.formDataHandler}>{props.children}</FormContext.Provider>;
}

/** The nearest form's handler; nothing outside a `Form`. */
export function useFormDataHandler(): Accessor<FormDataHandler | undefined> {
  return useContext(FormContext) ?? (() => undefined);
}

/** A field object as given, or the nearest form's field for a path. */
export function resolveFormField(field: FormField | FormFieldPath): FormField {
  if (typeof field !== "string" && !Array.isArray(field)) return field as FormField;
  const handler = useFormDataHandler()();
  if (!handler)
    throw new Error(
      "A form field path requires an enclosing Form. Pass form.field(path) when binding outside Form.",
    );
  return handler.field(field);
}

/** Keeps the validators of the inputs inside it away from the form that encloses it. */
export function ValidationBoundary(props: { children?: JSX.Element }): JSX.Element {
  const handler = useFormDataHandler();
  const outer = useContext(BoundaryContext);
  const blocked = (): ReadonlySet<FormDataHandler> => {
    const form = handler();
    return form ? new Set([...outer, form]) : outer;
  };
  return <BoundaryContext.Provider value={blocked()}>{props.children}</BoundaryContext.Provider>;
}

/** Registers a validator with the nearest form while enabled, unless a boundary of that form lies between. */
export function useFormValidator(
  validate: FormValidate,
  enabled: Accessor<boolean>,
  commitPendingEdits?: FormCommit,
  dirty?: Accessor<boolean>,
): void {
  const handler = useFormDataHandler();
  const blocked = useContext(BoundaryContext);
  createComputed(() => {
    const form = handler();
    if (!form || !enabled() || blocked.has(form)) return;
    onCleanup(form.registerValidation(validate, commitPendingEdits, dirty));
  });
}
