import { createMemo, createSignal, type JSX } from "solid-js";
import {
  Card,
  createFormDataHandler,
  Form,
  InputCheckbox,
  InputText,
  notify,
  Page,
  PageSection,
  SlideView,
  Tabs,
  useCurrentWindow,
} from "@vantrel/plinthkit";
import { TavixTransportClosedError } from "@vantrel/tavix";
import { idLabelPairs, useArticleSelect, useMunicipalitySelect } from "../../selects/applicationSelects";
import { LineGrid } from "../../tables/line-grid/LineGrid";
import { textEditor } from "../../tables/line-grid/line-editors";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../tavix/errors";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { wireText } from "../../tavix/wire";
import type { FormKind, WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import { ContactsGrid, PickGrid, PrizesGrid, useTextsById, type Pairs } from "./partnerGrids";
import styles from "./partnerForm.module.css";
import {
  emptySupplier,
  loadSupplier,
  saveSupplier,
  type ArticleLine,
  type SupplierFormValue,
} from "./supplierFormValue";

const supplierArgs = { idFornitore: argument.id };
export type FormFornitoreArgs = WindowArguments<typeof supplierArgs>;

/** How long the refusal of a save that cannot be sent stays on screen. */
export const SAVE_INVALID_MS = 5_000;
export const SAVE_INVALID_TEXT = "Errore durante il salvataggio. Controllare i dati inseriti.";

export const SUPPLIER_TABS = [
  "Anagrafica",
  "Premi",
  "Metodi di pagamento",
  "Referenti",
  "Articoli trattati",
  "Altro",
] as const;

/** The danger notification of a save refused before anything is sent. */
export function notifySaveInvalid(text: string = SAVE_INVALID_TEXT): void {
  notify({ text, type: "danger", showCloseButton: true, closeTimeout: SAVE_INVALID_MS });
}

/** A save cut off by the connection: the transport closed under it or its session ended. */
export const connectionLost = (error: unknown): boolean =>
  error instanceof TavixTransportClosedError ||
  (error instanceof DOMException && error.name === "AbortError");

/** Presents a failed save, a lost connection in the words of the connection layer. */
export function presentSaveError(error: unknown): void {
  presentRpcError(
    connectionLost(error) ? new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE) : error,
  );
}

/** The record of an update or view window, read afresh each time the window opens. */
function useSupplierRecord(kind: FormKind, id: number | undefined): () => SupplierFormValue | null {
  if (kind === "insert" || id === undefined) {
    const empty = emptySupplier();
    return () => empty;
  }
  const record = useDirectCall(api.fornitori_form.get_fornitore, () => [id] as [number]);
  return createMemo(() => {
    const view = record();
    return view ? loadSupplier(view) : null;
  });
}

const half = "col-12 col-lg-6";

function RegistryTab(props: { readonly: boolean }): JSX.Element {
  const MunicipalitySelect = useMunicipalitySelect();
  const text = (label: string, field: keyof SupplierFormValue, cls = half) => (
    <div class={cls}>
      <InputText label={label} field={field} readonly={props.readonly} />
    </div>
  );
  return (
    <PageSection>
      <Card class={props.readonly ? styles.readonly : undefined}>
        <div class="row">
          {text("Ragione sociale", "business_name", "col-12")}
          {text("Partita IVA", "vat_number", "col-12")}
          {text("Codice SDI", "recipient_code", "col-12")}
          {text("Indirizzo", "address")}
          <div class={half}>
            {MunicipalitySelect({ label: "Sede", field: "municipality_id", readonly: props.readonly })}
          </div>
          {text("E-Mail", "email")}
          {text("PEC", "certified_email")}
          {text("Telefono 1", "telephone_1")}
          {text("Telefono 2", "telephone_2")}
          {text("Sito web", "website")}
          {text("E-Mail ordini", "order_email")}
        </div>
      </Card>
    </PageSection>
  );
}

function OtherTab(props: { readonly: boolean }): JSX.Element {
  const flag = (label: string, field: keyof SupplierFormValue) => (
    <div class="col-6 col-lg-3">
      <InputCheckbox label={label} field={field} readonly={props.readonly} />
    </div>
  );
  return (
    <PageSection>
      <Card>
        <div class="row">
          <div class="col-12">
            <InputText label="IBAN" field="iban" readonly={props.readonly} />
          </div>
          <div class="col-12">
            <InputText label="Banca di appogio" field="bank" readonly={props.readonly} />
          </div>
          {flag("Escluso spesometro", "excluded_from_spesometro")}
          {flag("Escluso blacklist", "excluded_from_blacklist")}
          {flag("Reverse charge", "reverse_charge")}
          {flag("Split payment", "split_payment")}
        </div>
      </Card>
    </PageSection>
  );
}

function PaymentMethodsGrid(props: { view: boolean; methods: () => Pairs }): JSX.Element {
  return (
    <PickGrid
      path="payment_methods"
      view={props.view}
      field="payment_method_id"
      column={{ key: "metodoDiPagamento", title: "Metodo di pagamento" }}
      pairs={props.methods}
      exportName="Metodi di pagamento fornitore"
      delete={{
        label: "Elimina metodo di pagamento",
        title: "Elimina metodo di pagamento",
        content: "Sei sicuro di voler eliminare questo metodo di pagamento?",
      }}
    />
  );
}

function ArticlesGrid(props: { view: boolean }): JSX.Element {
  const ArticleSelect = useArticleSelect();
  const [rows] = useCachedServerQuery(() => callDescriptor(api.articoli_select.get_articoli_search));
  const articles = useTextsById(
    rows,
    (row) => [row[0], `${wireText(row[1])} - ${wireText(row[2])}`] as const,
  );
  const articleText = (id: number | null): string => (id === null ? "" : (articles().get(id) ?? ""));
  return (
    <LineGrid<ArticleLine>
      path="articles"
      view={props.view}
      columns={{
        articolo: {
          title: "Articolo",
          text: (row) => articleText(row.article_id),
          editor: (cell) =>
            ArticleSelect({
              tableMode: true,
              "aria-label": cell.label,
              get value() {
                return cell.row().article_id;
              },
              onValueChange: (id) => {
                cell.update((row) => ({ ...row, article_id: id }));
                cell.focusNextLater();
              },
            }),
        },
        codice_fornitore: {
          title: "Codice fornitore",
          text: (row) => row.supplier_code,
          editor: textEditor<ArticleLine>("supplier_code"),
        },
      }}
      columnsDisplayProps={[
        { key: "articolo", width: 1 },
        { key: "codice_fornitore", width: 1 },
      ]}
      emptyRow={() => ({ id: null, article_id: null, supplier_code: "" })}
      hasContent={(row) => row.article_id !== null || row.supplier_code !== ""}
      exportName="Articoli trattati dal fornitore"
      delete={{
        label: "Elimina articolo",
        title: "Elimina articolo",
        content: "Sei sicuro di voler eliminare questo articolo?",
      }}
    />
  );
}

// One form serves the three windows; its kind comes with the definition.
function FormFornitorePage(
  props: WindowPageProps<FormFornitoreArgs | undefined, FormWindowProps>,
): JSX.Element {
  const kind = props.kind;
  const view = kind === "view";
  const currentWindow = useCurrentWindow();
  const record = useSupplierRecord(kind, props.args?.idFornitore);
  const form = createFormDataHandler<SupplierFormValue>(record);
  const [methodRows] = useCachedServerQuery(() => callDescriptor(api.general.get_metodi_di_pagamento));
  const methods = createMemo((): Pairs => {
    const reply = methodRows();
    return reply ? idLabelPairs(reply) : [];
  });
  const [tab, setTab] = createSignal(0);

  const saveCall = useConnectedCall(
    kind === "update" ? api.fornitori_form.update_fornitore : api.fornitori_form.insert_fornitore,
  );
  const save = async (): Promise<void> => {
    const call = saveCall();
    if (!call) return;
    if (!form.validate()) return notifySaveInvalid();
    const value = form.getValue();
    if (!value) return;
    const supplier = saveSupplier(value);
    if (!supplier) return notifySaveInvalid();
    try {
      await call(supplier);
    } catch (error) {
      presentSaveError(error);
      return;
    }
    currentWindow?.close();
  };

  return (
    <Page {...(view ? {} : { fabOnSave: save, fabDisabled: saveCall() === null })}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={form}>
        <PageSection>
          <TabBox>
            <Tabs tabs={[...SUPPLIER_TABS]} selectedIndex={tab()} onChange={setTab} />
          </TabBox>
        </PageSection>
        <SlideView current={tab()}>
          {[
            () => <RegistryTab readonly={view} />,
            () => (
              <PageSection>
                <PrizesGrid path="prizes" view={view} exportName="Premi fornitore" />
              </PageSection>
            ),
            () => (
              <PageSection>
                <PaymentMethodsGrid view={view} methods={methods} />
              </PageSection>
            ),
            () => (
              <PageSection>
                <ContactsGrid path="contacts" view={view} exportName="Referenti fornitore" />
              </PageSection>
            ),
            () => (
              <PageSection>
                <ArticlesGrid view={view} />
              </PageSection>
            ),
            () => <OtherTab readonly={view} />,
          ]}
        </SlideView>
      </Form>
    </Page>
  );
}

function prefetchLookups(): void {
  prefetchServerQuery(callDescriptor(api.general.get_metodi_di_pagamento));
  prefetchServerQuery(callDescriptor(api.general.get_comuni));
  prefetchServerQuery(callDescriptor(api.articoli_select.get_articoli_search));
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo fornitore", update: "Modifica fornitore", view: "Visualizza fornitore" },
  page: FormFornitorePage,
  insertArgs: noArguments,
  storedArgs: supplierArgs,
  canInsert: (p) => p.fornitori.FORM_INSERT,
  canRead: (p) => p.fornitori.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: prefetchLookups,
});

export const NuovoFornitore = windows.insert;
export const ModificaFornitore = windows.update;
export const VisualizzaFornitore = windows.view;
