import { Show, type JSX } from "solid-js";
import type { WindowBuilder } from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { BroadcastDelete, OpenButton } from "../../tables/rowActions";
import { ModificaOrdineAFornitore, VisualizzaOrdineAFornitore } from "./FormOrdineAFornitore";
import { UpdateCaricoOrdineAFornitore, ViewCaricoOrdineAFornitore } from "./FormCaricoOrdineAFornitore";

/** Delete, view and edit of a list row's document, in this order, each where allowed. */
function RowActions<A>(props: {
  args: A;
  remove: { allowed: boolean } & Parameters<typeof BroadcastDelete>[0];
  view: { allowed: boolean; window: WindowBuilder<A> };
  edit: { allowed: boolean; window: WindowBuilder<A> };
}): JSX.Element {
  return (
    <div class="d-flex">
      <Show when={props.remove.allowed}>
        <BroadcastDelete
          label={props.remove.label}
          content={props.remove.content}
          domain={props.remove.domain}
          call={props.remove.call}
          failure={props.remove.failure}
        />
      </Show>
      <Show when={props.view.allowed}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={props.view.window}
          args={props.args}
        />
      </Show>
      <Show when={props.edit.allowed}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={props.edit.window}
          args={props.args}
        />
      </Show>
    </div>
  );
}

/** The delete call of a row, bound to its id; null while it cannot be made. */
function boundCall(
  call: ((id: number) => Promise<unknown>) | null,
  id: number,
): (() => Promise<unknown>) | null {
  return call ? () => call(id) : null;
}

/**
 * An order's view and edit, and with `remove` its delete: whoever may change an order may delete it (the
 * orders have no delete flag); a failed delete is a danger notice.
 */
export function OrderRowActions(props: { orderId: number; remove: boolean }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(api.ordini_a_fornitore_main_page.delete_ordine);
  const o = () => p.fornitori.ordini;
  return (
    <RowActions
      args={{ idOrdine: props.orderId }}
      remove={{
        allowed: props.remove && o().FORM_UPDATE,
        label: "Elimina ordine",
        content: "Sei sicuro di voler eliminare questo ordine?",
        domain: "ordini-a-fornitore",
        get call() {
          return boundCall(remove(), props.orderId);
        },
        failure: "notice",
      }}
      view={{ allowed: o().FORM_GET_DATA, window: VisualizzaOrdineAFornitore }}
      edit={{ allowed: o().FORM_GET_DATA && o().FORM_UPDATE, window: ModificaOrdineAFornitore }}
    />
  );
}

/**
 * A receipt's view and edit, and with `remove` its delete. A failed delete keeps its confirmation and the
 * row, is shown and goes to the uncaught-error report.
 */
export function ReceiptRowActions(props: { receiptId: number; remove: boolean }): JSX.Element {
  const p = usePermissions();
  const remove = useConnectedCall(api.ordini_a_fornitore_carico.delete_carico);
  const c = () => p.fornitori.carico;
  return (
    <RowActions
      args={{ idCarico: props.receiptId }}
      remove={{
        allowed: props.remove && c().DELETE,
        label: "Elimina carico",
        content: "Sei sicuro di voler eliminare questo carico?",
        domain: "carichi",
        get call() {
          return boundCall(remove(), props.receiptId);
        },
        failure: "report",
      }}
      view={{ allowed: c().FORM_GET_DATA, window: ViewCaricoOrdineAFornitore }}
      edit={{ allowed: c().FORM_GET_DATA && c().FORM_UPDATE, window: UpdateCaricoOrdineAFornitore }}
    />
  );
}
