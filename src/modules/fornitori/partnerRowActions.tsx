import { Show, type JSX } from "solid-js";
import { IconButton, useWindowManager, type WindowBuilder } from "@vantrel/plinthkit";
import { useBroadcastMutation } from "../../remote-services";
import { presentRpcError } from "../../tavix/rpcErrors";
import { ConfirmedDelete } from "../articoli/ConfirmedDelete";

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
  const manager = useWindowManager();
  const runBroadcast = useBroadcastMutation();
  const remove = async (): Promise<void> => {
    const call = props.remove.call;
    if (!call) return;
    try {
      await runBroadcast([props.remove.domain], call);
    } catch (error) {
      presentRpcError(error);
      void Promise.reject(error);
      throw error;
    }
  };
  const open = (label: string, icon: string, color: "text" | "primary", window: WindowBuilder<A>) => (
    <IconButton
      icon={icon}
      color={color}
      variant="link"
      title={label}
      aria-label={label}
      onMouseEnter={() => manager.runPrefetch(window, props.args)}
      onClick={() => manager.open(window, props.args)}
    />
  );
  return (
    <div class="d-flex">
      <Show when={props.allowed.remove}>
        <ConfirmedDelete
          label={props.remove.label}
          title={props.remove.label}
          content={props.remove.content}
          disabled={props.remove.call === null}
          confirm={remove}
        />
      </Show>
      <Show when={props.allowed.view}>{open("Visualizza", "visibility", "text", props.viewWindow)}</Show>
      <Show when={props.allowed.edit}>{open("Modifica", "edit", "primary", props.editWindow)}</Show>
    </div>
  );
}
