import { createEffect, createSignal, on, type JSX } from "solid-js";
import { InputTextArea, Popconfirm } from "@vantrel/plinthkit";
import { InputQuantity } from "../../inputs/InputQuantity";
import { quantityToBigInt, type Quantity } from "../../numbers/quantity";
import { presentRpcError } from "../../tavix/rpcErrors";

type Trigger = (ref: (element: HTMLElement) => void) => JSX.Element;

/** A refused save is presented, and its popover stays open with what was typed. */
const presentRefusal = (error: unknown): true => {
  presentRpcError(error);
  return true;
};

/** A row's notes in a popover: edited in a text area and saved with `onSave`. */
export function NotesPopover(props: {
  value: string;
  onSave: (text: string) => unknown;
  trigger: Trigger;
}): JSX.Element {
  const [text, setText] = createSignal(props.value);
  // The row's notes may change under the popover (another user, a save): the area follows them.
  createEffect(
    on(
      () => props.value,
      (value) => setText(value),
      { defer: true },
    ),
  );
  return (
    <Popconfirm
      title="Note"
      trigger={props.trigger}
      contentLifetime="destroy"
      content={
        <div style={{ width: "20rem" }}>
          <InputTextArea noLabel value={text()} onValueChange={setText} />
        </div>
      }
      abortText="Annulla"
      abortColor="danger"
      confirmText="Salva"
      confirmIcon="save"
      confirmColor="primary"
      onOpenChange={(open) => open && setText(props.value)}
      onConfirm={() => props.onSave(text())}
      onConfirmError={presentRefusal}
    />
  );
}

/** A quantity asked in a popover; an emptied input keeps the last valid quantity. */
export function QuantityPopover(props: {
  title: string;
  confirmText: string;
  confirmIcon: string;
  value: Quantity;
  onConfirm: (quantity: bigint) => unknown;
  trigger: Trigger;
}): JSX.Element {
  const [quantity, setQuantity] = createSignal<bigint>(quantityToBigInt(props.value));
  return (
    <Popconfirm
      title={props.title}
      trigger={props.trigger}
      contentLifetime="destroy"
      content={
        <div style={{ "min-width": "15rem" }}>
          <InputQuantity
            label="Quantità"
            value={quantity()}
            onValueChange={(next) => next !== null && setQuantity(next)}
          />
        </div>
      }
      abortText="Annulla"
      abortColor="danger"
      confirmText={props.confirmText}
      confirmIcon={props.confirmIcon}
      confirmColor="primary"
      onOpenChange={(open) => open && setQuantity(quantityToBigInt(props.value))}
      onConfirm={() => props.onConfirm(quantity())}
      onConfirmError={presentRefusal}
    />
  );
}
