import { createEffect, createMemo, on, type JSX } from "solid-js";
import {
  ActionButton,
  Card,
  createAction,
  createFormDataHandler,
  Form,
  InputTextArea,
  notify,
  Page,
  useCurrentWindow,
  useViewport,
} from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import { InputQuantity } from "../../inputs/InputQuantity";
import { quantityToBigInt, type Quantity } from "../../numbers/quantity";
import { idLabelPairs, useArticleSelect } from "../../selects/applicationSelects";
import { PairSelect, useDependentLookup } from "../../selects/sharedSelect";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { notifySaveInvalid, presentSaveError } from "../fornitori/FormFornitore";
import styles from "./OrdineDiProduzione.module.css";

const TITLE = "Nuovo ordine di produzione";
const orders = api.produzione_ordine_di_produzine;

export const SHORTAGE_TEXT = "Ordine creato. Disponibilità insufficiente: ";
/** How long the shortage warning stays on screen. */
export const SHORTAGE_MS = 5_000;

export interface NewOrderValue {
  articolo: number | null;
  distinta: number | null;
  qta: Quantity | null;
  impianto: number | null;
  note: string;
}

const emptyOrder = (): NewOrderValue => ({
  articolo: null,
  distinta: null,
  qta: null,
  impianto: null,
  note: "",
});

/** The warning for the components a new order is short of; none when nothing is short. */
export function shortageText(names: readonly string[]): string | null {
  return names.length === 0 ? null : SHORTAGE_TEXT + names.join(", ");
}

const chosenId = (value: unknown): number | null => (typeof value === "number" ? value : null);
const moveFocus = (): void => focusNext((element) => element.tagName !== "BUTTON");

function OrdineDiProduzionePage(): JSX.Element {
  const currentWindow = useCurrentWindow();
  const viewport = useViewport();
  const ArticleSelect = useArticleSelect();
  const form = createFormDataHandler<NewOrderValue>(emptyOrder);
  const article = createMemo((): number | null => chosenId(form.getFieldValue("articolo")));
  const bill = createMemo((): number | null => chosenId(form.getFieldValue("distinta")));
  // No article, no bills read; no bill, no plants: the reads drop their rows when the choice goes.
  const bills = useDependentLookup(article, (id) => callDescriptor(orders.get_formule, id), idLabelPairs, []);
  const plants = useDependentLookup(bill, (id) => callDescriptor(orders.get_impianti, id), idLabelPairs, []);
  // A bill belongs to its article and a plant choice to its bill: a new choice clears what follows it.
  const clear = (name: keyof NewOrderValue): void => {
    if (form.getFieldValue(name) !== null) form.setFieldValue(name, null);
  };
  createEffect(on(article, () => clear("distinta"), { defer: true }));
  createEffect(on(bill, () => clear("impianto"), { defer: true }));

  const saveCall = useConnectedCall(orders.nuovo_ordine_di_produzione);
  const save = createAction({
    run: async () => {
      const call = saveCall();
      if (!call) return;
      if (!form.validate()) return notifySaveInvalid();
      const value = form.getValue();
      if (!value || value.impianto === null || value.qta === null) return;
      let shortages: readonly string[];
      try {
        shortages = mapSeq(await call(value.impianto, quantityToBigInt(value.qta), value.note), wireText);
      } catch (error) {
        // The window keeps what was typed: the user saves again once the connection is back.
        presentSaveError(error);
        return;
      }
      const warning = shortageText(shortages);
      if (warning !== null)
        notify({ text: warning, type: "warning", showCloseButton: true, closeTimeout: SHORTAGE_MS });
      currentWindow?.close();
    },
  });

  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <Form formDataHandler={form}>
        <div class={`${styles.card} ${viewport?.mode() === "mobile" ? styles.mobile : ""}`}>
          <Card>
            <div class={styles.fields}>
              {ArticleSelect({ label: "Articolo", field: "articolo", required: true, onEnter: moveFocus })}
              <InputQuantity label="Quantità" field="qta" required />
              <PairSelect label="Distinta base" field="distinta" required source={bills} />
              <PairSelect label="Impianto" field="impianto" required source={plants} />
              <InputTextArea label="Note" field="note" />
              <div class={styles.actions}>
                <ActionButton action={save} icon="save" color="primary">
                  Salva
                </ActionButton>
              </div>
            </div>
          </Card>
        </div>
      </Form>
    </Page>
  );
}

/** Queues a production order for an article by one of its bills on a plant. */
export const OrdineDiProduzione = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.ORDINE_DI_PRODUZIONE,
  args: noArguments,
  page: OrdineDiProduzionePage,
  prefetch: () => prefetchServerQuery(callDescriptor(api.articoli_select.get_articoli_search)),
});
