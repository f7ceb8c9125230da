import { createMemo, createSignal, type JSX } from "solid-js";
import { createFormDataHandler, InputDate, PageSection, readonlyListFind } from "@vantrel/plinthkit";
import { InputQuantity } from "../../inputs/InputQuantity";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { LineGrid } from "../../tables/line-grid/LineGrid";
import { numberEditor } from "../../tables/line-grid/line-editors";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import type { FormKind, WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, optional, type WindowArguments } from "../../windows/windowArguments";
import { SupplierArticleSelect, useSupplierArticleLookup } from "../fornitori/supplierArticleLookup";
import {
  emptyOrder,
  emptyOrderLine,
  lineTotal,
  loadOrder,
  loadProposal,
  orderLineHasContent,
  saveOrder,
  withListedCost,
  type OrderFormValue,
  type OrderLine,
} from "./orderFormValue";
import { SupplierFormPage } from "./SupplierFormPage";

/** For a new order, `idOrdine` is the supplier whose automatic proposal fills it. */
const newOrderArgs = { idOrdine: optional(argument.id) };
const orderArgs = { idOrdine: argument.id };
export type FormOrdineAFornitoreArgs = WindowArguments<typeof newOrderArgs>;

const form = api.ordini_a_fornitore_form;

/**
 * The value the form starts from: empty, a proposal (no values until it answers, none after a failure),
 * a stored order read directly (update) or through the cache (view).
 */
function useOrderRecord(kind: FormKind, id: number | undefined): () => OrderFormValue | null {
  if (id === undefined) {
    const empty = emptyOrder();
    return () => empty;
  }
  if (kind === "insert") {
    const proposal = useDirectCall(form.get_ordine_automatico, () => [id] as [number]);
    return createMemo(() => {
      const view = proposal();
      return view ? loadProposal(view) : null;
    });
  }
  if (kind === "view") {
    const [record] = useCachedServerQuery(() => callDescriptor(form.get_ordine_a_fornitore, id));
    return createMemo(() => {
      const view = record();
      return view ? loadOrder(view) : null;
    });
  }
  const record = useDirectCall(form.get_ordine_a_fornitore, () => [id] as [number]);
  return createMemo(() => {
    const view = record();
    return view ? loadOrder(view) : null;
  });
}

function OrderLines(props: { view: boolean; supplierId: () => number | null }): JSX.Element {
  const articles = useSupplierArticleLookup(props.supplierId);
  const articleText = (id: number | null): string => {
    if (id === null) return "";
    const state = articles.state();
    const row =
      state.status === "ready" ? readonlyListFind(state.value.items[0], (r) => r.id === id) : undefined;
    return row ? row.displayText : `Articolo #${id}`;
  };
  return (
    <LineGrid<OrderLine>
      path="articles"
      view={props.view}
      columns={{
        articolo: {
          title: "Articolo",
          text: (row) => articleText(row.article_id),
          editor: (cell) => (
            <SupplierArticleSelect
              tableMode
              aria-label={cell.label}
              supplierId={props.supplierId()}
              value={cell.row().article_id}
              onValueChange={(id) => cell.update((row) => ({ ...row, article_id: id }))}
              onArticleChange={(article) => {
                cell.update((row) => withListedCost(row, article));
                cell.focusNextLater();
              }}
            />
          ),
        },
        qta: {
          title: "QTA",
          align: "right",
          exportKind: "quantity",
          text: (row) => formatQuantity(row.quantity),
          exportData: (row) => row.quantity,
          editor: (cell) => (
            <InputQuantity
              tableMode
              aria-label={cell.label}
              class="text-end"
              value={cell.row().quantity}
              onValueChange={(quantity) => cell.update((row) => ({ ...row, quantity: quantity ?? 0n }))}
              onEnter={cell.focusNext}
            />
          ),
        },
        costo_unitario_imponibile: {
          title: "Costo unitario imponibile",
          align: "right",
          exportKind: "money",
          text: (row) => formatMoney(row.taxable_unit_cost),
          exportData: (row) => row.taxable_unit_cost,
          editor: numberEditor<OrderLine>("taxable_unit_cost", { formatter: formatMoney }),
        },
        costo_totale: {
          title: "Totale",
          align: "right",
          exportKind: "money",
          text: (row) => formatMoney(lineTotal(row)),
          exportData: (row) => lineTotal(row),
        },
      }}
      columnsDisplayProps={[
        { key: "articolo", width: 1 },
        { key: "qta", width: "10rem" },
        { key: "costo_unitario_imponibile", width: "10rem" },
        { key: "costo_totale", width: "10rem" },
      ]}
      emptyRow={emptyOrderLine}
      hasContent={orderLineHasContent}
      // The form holds only the lines that name an article.
      toValue={(lines) => lines.filter((line) => line.article_id !== null)}
      exportName="Articoli ordine a fornitore"
      delete={{
        label: "Elimina articolo",
        title: "Elimina articolo",
        content: "Sei sicuro di voler eliminare questo articolo?",
      }}
    />
  );
}

// One form serves the three windows; its kind comes with the definition.
function FormOrdineAFornitorePage(
  props: WindowPageProps<FormOrdineAFornitoreArgs, FormWindowProps>,
): JSX.Element {
  const kind = props.kind;
  const view = kind === "view";
  const record = useOrderRecord(kind, props.args?.idOrdine);
  const handler = createFormDataHandler<OrderFormValue>(record);
  // The supplier whose articles the lines offer: the loaded one, then each choice.
  const [chosen, setChosen] = createSignal<number | null | undefined>(undefined);
  const supplierId = (): number | null => {
    const choice = chosen();
    return choice !== undefined ? choice : (record()?.supplier_id ?? null);
  };

  const saveCall = useConnectedCall(
    kind === "update" ? form.update_ordine_a_fornitore : form.insert_ordine_a_fornitore,
  );
  const third = "col-12 col-md-4";
  return (
    <SupplierFormPage
      title={props.title}
      view={view}
      handler={handler}
      saveCall={saveCall}
      record={saveOrder}
      supplierReadonly={view}
      onSupplierChange={(id) => setChosen(id)}
      header={
        <>
          <div class={kind === "insert" ? "col-12 col-md-6" : third}>
            <InputDate label="Data ordine" field="order_date" required readonly={view} />
          </div>
          {kind !== "insert" && (
            <div class={third}>
              <InputDate label="Data conferma ordine" field="confirmation_date" readonly={view} />
            </div>
          )}
          <div class={kind === "insert" ? "col-12 col-md-6" : third}>
            <InputDate label="Data presunta consegna" field="expected_delivery_date" readonly={view} />
          </div>
        </>
      }
    >
      <PageSection>
        <OrderLines view={view} supplierId={supplierId} />
      </PageSection>
    </SupplierFormPage>
  );
}

const windows = defineFormWindows({
  titles: {
    insert: "Nuovo ordine a fornitore",
    update: "Modifica ordine a fornitore",
    view: "Visualizza ordine a fornitore",
  },
  page: FormOrdineAFornitorePage,
  insertArgs: newOrderArgs,
  storedArgs: orderArgs,
  canInsert: (p) => p.fornitori.ordini.FORM_INSERT,
  canRead: (p) => p.fornitori.ordini.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.ordini.FORM_UPDATE,
});

export const NuovoOrdineAFornitore = windows.insert;
export const ModificaOrdineAFornitore = windows.update;
export const VisualizzaOrdineAFornitore = windows.view;
