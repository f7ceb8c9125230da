import type { JSX } from "solid-js";
import { Form, Page, type FormDataHandler } from "@vantrel/plinthkit";
import { notifySaveInvalid, presentSaveError } from "../fornitori/FormFornitore";

/**
 * The floating save of an order or receipt window: nothing while the call cannot be made, a notice when
 * the form is invalid, nothing when `record` finds the value incomplete; then the call, which closes the
 * window on success and on failure presents the error and keeps the window.
 */
export function formSave<V, R>(
  saveCall: () => ((record: R) => Promise<unknown>) | null,
  handler: FormDataHandler<V>,
  record: (value: V) => R | null,
  close: () => void,
): () => Promise<void> {
  return async () => {
    const call = saveCall();
    if (!call) return;
    if (!handler.validate()) return notifySaveInvalid();
    const value = handler.getValue();
    if (!value) return;
    const sent = record(value);
    if (!sent) return;
    try {
      await call(sent);
    } catch (error) {
      presentSaveError(error);
      return;
    }
    close();
  };
}

/** A form window's page: the form under its hidden title, with the floating save except in `view`. */
export function FormPage<V>(props: {
  title: string;
  view: boolean;
  handler: FormDataHandler<V>;
  save: () => Promise<void>;
  saveDisabled: boolean;
  children: JSX.Element;
}): JSX.Element {
  return (
    <Page {...(props.view ? {} : { fabOnSave: props.save, fabDisabled: props.saveDisabled })}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={props.handler}>{props.children}</Form>
    </Page>
  );
}
