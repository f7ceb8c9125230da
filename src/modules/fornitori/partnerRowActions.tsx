import type { JSX } from "solid-js";
import type { WindowBuilder } from "@vantrel/plinthkit";
import { DeleteViewEditActions } from "../../tables/rowActions";

/** The three actions of a registry row (suppliers, customers) and who may run them. */
export interface PartnerRowActionsProps<A> {
  readonly args: A;
  readonly allowed: { readonly remove: boolean; readonly view: boolean; readonly edit: boolean };
  readonly remove: {
    readonly label: string;
    readonly content: string;
    readonly domain: string;
    /** The delete call, or null while it cannot be made (no connection). */
    readonly call: (() => Promise<unknown>) | null;
  };
  readonly viewWindow: WindowBuilder<A>;
  readonly editWindow: WindowBuilder<A>;
}

/**
 * Delete, view and edit, in this order. A delete runs once confirmed and waits for its broadcast; a
 * failure keeps the confirmation open and the row in place, is shown, and goes to the uncaught-error
 * report.
 */
export function PartnerRowActions<A>(props: PartnerRowActionsProps<A>): JSX.Element {
  return (
    <DeleteViewEditActions
      args={props.args}
      // The literal is read again on each access, so the call follows the connection.
      remove={{ ...props.remove, allowed: props.allowed.remove, failure: "report" }}
      view={{ allowed: props.allowed.view, window: props.viewWindow }}
      edit={{ allowed: props.allowed.edit, window: props.editWindow }}
    />
  );
}
