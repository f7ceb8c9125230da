import type { JSX } from "solid-js";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { DeleteViewEditActions } from "../../tables/rowActions";
import { ModificaOrdineAFornitore, VisualizzaOrdineAFornitore } from "./FormOrdineAFornitore";
import { UpdateCaricoOrdineAFornitore, ViewCaricoOrdineAFornitore } from "./FormCaricoOrdineAFornitore";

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
    <DeleteViewEditActions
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
    <DeleteViewEditActions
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
