import { Show, type JSX } from "solid-js";
import { notify } from "@vantrel/plinthkit";
import { useBroadcastMutation, usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { errorText } from "../../tavix/rpcErrors";
import { OpenButton } from "../../tables/rowActions";
import { ConfirmedDelete } from "../articoli/ConfirmedDelete";
import { PartnerRowActions } from "../fornitori/partnerRowActions";
import { ModificaOrdineAFornitore, VisualizzaOrdineAFornitore } from "./FormOrdineAFornitore";
import { UpdateCaricoOrdineAFornitore, ViewCaricoOrdineAFornitore } from "./FormCaricoOrdineAFornitore";

/** How long a failed order delete stays on screen. */
export const ORDER_DELETE_FAILURE_MS = 5_000;

/** View and edit of an order, under the orders' flags. */
export function OrderOpenActions(props: { orderId: number }): JSX.Element {
  const p = usePermissions();
  const args = () => ({ idOrdine: props.orderId });
  return (
    <>
      <Show when={p.fornitori.ordini.FORM_GET_DATA}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={VisualizzaOrdineAFornitore}
          args={args()}
        />
      </Show>
      <Show when={p.fornitori.ordini.FORM_GET_DATA && p.fornitori.ordini.FORM_UPDATE}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={ModificaOrdineAFornitore}
          args={args()}
        />
      </Show>
    </>
  );
}

/**
 * Delete (whoever may change an order may delete it: the orders have no delete flag), view and edit. A
 * failed delete is told in a danger notification.
 */
export function OrderRowActions(props: { orderId: number }): JSX.Element {
  const p = usePermissions();
  const runBroadcast = useBroadcastMutation();
  const remove = useConnectedCall(api.ordini_a_fornitore_main_page.delete_ordine);
  const confirm = async (): Promise<void> => {
    const call = remove();
    if (!call) return;
    const id = props.orderId;
    try {
      await runBroadcast(["ordini-a-fornitore"], () => call(id));
    } catch (error) {
      notify({
        text: errorText(error),
        type: "danger",
        showCloseButton: true,
        closeTimeout: ORDER_DELETE_FAILURE_MS,
      });
    }
  };
  return (
    <div class="d-flex">
      <Show when={p.fornitori.ordini.FORM_UPDATE}>
        <ConfirmedDelete
          label="Elimina ordine"
          title="Elimina ordine"
          content="Sei sicuro di voler eliminare questo ordine?"
          disabled={remove() === null}
          confirm={confirm}
        />
      </Show>
      <OrderOpenActions orderId={props.orderId} />
    </div>
  );
}

/**
 * Delete, view and edit of a receipt. A failed delete keeps its confirmation and the row, is shown and
 * goes to the uncaught-error report.
 */
export function ReceiptRowActions(props: { receiptId: number; remove: boolean }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(api.ordini_a_fornitore_carico.delete_carico);
  return (
    <PartnerRowActions
      args={{ idCarico: props.receiptId }}
      allowed={{
        remove: props.remove && p.fornitori.carico.DELETE,
        view: p.fornitori.carico.FORM_GET_DATA,
        edit: p.fornitori.carico.FORM_GET_DATA && p.fornitori.carico.FORM_UPDATE,
      }}
      remove={{
        label: "Elimina carico",
        content: "Sei sicuro di voler eliminare questo carico?",
        domain: "carichi",
        get call() {
          const call = remove();
          const id = props.receiptId;
          return call ? () => call(id) : null;
        },
      }}
      viewWindow={ViewCaricoOrdineAFornitore}
      editWindow={UpdateCaricoOrdineAFornitore}
    />
  );
}
