import { Show, type JSX } from "solid-js";
import type { WindowBuilder } from "@vantrel/plinthkit";
import { BroadcastDelete, OpenButton } from "../../tables/rowActions";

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
    <div class="d-flex">
      <Show when={props.allowed.remove}>
        <BroadcastDelete
          label={props.remove.label}
          content={props.remove.content}
          domain={props.remove.domain}
          call={props.remove.call}
          failure="report"
        />
      </Show>
      <Show when={props.allowed.view}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={props.viewWindow}
          args={props.args}
        />
      </Show>
      <Show when={props.allowed.edit}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={props.editWindow}
          args={props.args}
        />
      </Show>
    </div>
  );
}
