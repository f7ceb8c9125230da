import type { JSX } from "solid-js";
import { Card, Form, Page, PageSection, useCurrentWindow, type FormDataHandler } from "@vantrel/plinthkit";
import { useSupplierSelect } from "../../selects/applicationSelects";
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

/**
 * The page of an order or receipt window: the form under its hidden title, with the floating save except
 * in `view`; its header card opens with the required "Fornitore" on a row of its own, followed by
 * `header`; the lines come after the card.
 */
export function SupplierFormPage<V, R>(props: {
  title: string;
  view: boolean;
  handler: FormDataHandler<V>;
  /** The insert or update call, null while it cannot be made (the save is disabled then). */
  saveCall: () => ((record: R) => Promise<unknown>) | null;
  /** The record to send, or null to stop without a message. */
  record: (value: V) => R | null;
  supplierReadonly: boolean;
  onSupplierChange: (id: number | null) => void;
  /** The header card's other fields, columns of its row. */
  header: JSX.Element;
  /** The lines, below the header card. */
  children: JSX.Element;
}): JSX.Element {
  const currentWindow = useCurrentWindow();
  const SupplierSelect = useSupplierSelect();
  const save = formSave(props.saveCall, props.handler, props.record, () => currentWindow?.close());
  return (
    <Page {...(props.view ? {} : { fabOnSave: save, fabDisabled: props.saveCall() === null })}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={props.handler}>
        <PageSection>
          <Card>
            <div class="row">
              <div class="col-12">
                {SupplierSelect({
                  label: "Fornitore",
                  field: "supplier_id",
                  required: true,
                  readonly: props.supplierReadonly,
                  onValueChange: (id) => props.onSupplierChange(id),
                })}
              </div>
              {props.header}
            </div>
          </Card>
        </PageSection>
        {props.children}
      </Form>
    </Page>
  );
}
