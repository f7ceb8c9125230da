import { createEffect, createMemo, createSignal, type JSX } from "solid-js";
import {
  createFormDataHandler,
  Form,
  notify,
  Page,
  PageSection,
  SlideView,
  Tabs,
  useCurrentWindow,
} from "@vantrel/plinthkit";
import { TavixTransportClosedError } from "@vantrel/tavix";
import { useClassificationHierarchy } from "../../classification";
import { usePermissions } from "../../remote-services";
import { idLabelPairs } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../tavix/errors";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import type { WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";
import { articleFormTabs, FORM_TAB_DATI, FORM_TAB_DISTINTA_BASE } from "./articleFormLogic";
import { emptyArticle, loadArticle, saveArticle, type ArticleFormValue } from "./articleFormValue";
import {
  CommercialTab,
  DataTab,
  PackagingTab,
  PricesTab,
  QualityControlTab,
  type Pairs,
} from "./ArticleFormTabs";
import { BillsOfMaterials } from "./BillsOfMaterials";
import { TabBox } from "./listFilters";
import { ReceiptsTab } from "./ReceiptsTab";

const articleArgs = { idArticolo: argument.id };
export type FormArticoloArgs = WindowArguments<typeof articleArgs>;

/** How long the save refusal of a form that does not validate stays on screen. */
export const SAVE_INVALID_MS = 5_000;
export const SAVE_INVALID_TEXT = "Errore durante il salvataggio. Controllare i dati inseriti.";

const select = api.articoli_select;

function prefetchLookups(): void {
  for (const lookup of [
    select.get_unita_di_misura,
    select.get_categorie_articolo,
    select.get_linee,
    select.get_classificazioni,
    select.get_articoli_search,
    select.get_categorie_commerciali,
    select.get_sottocategorie_commerciali,
    api.general.get_iva_corrente,
  ]) {
    prefetchServerQuery(callDescriptor(lookup));
  }
}

type IdLabelLookup = typeof select.get_unita_di_misura;

function usePairs(lookup: IdLabelLookup): () => Pairs {
  const [data] = useCachedServerQuery(() => callDescriptor(lookup));
  return createMemo(() => {
    const reply = data();
    return reply ? idLabelPairs(reply) : [];
  });
}

/** The record the window shows: empty for a new article, read afresh for a change, cached for a view. */
function useArticleRecord(
  kind: FormWindowProps["kind"],
  idArticolo: number | undefined,
): () => ArticleFormValue | null {
  if (kind === "insert") {
    const empty = emptyArticle();
    return () => empty;
  }
  const id = idArticolo as number;
  if (kind === "update") {
    const record = useDirectCall(api.articoli_form.get_articolo, () => [id] as [number]);
    return createMemo(() => {
      const view = record();
      return view ? loadArticle(view) : null;
    });
  }
  const [record] = useCachedServerQuery(() => callDescriptor(api.articoli_form.get_articolo, id));
  return createMemo(() => {
    const view = record();
    return view ? loadArticle(view) : null;
  });
}

/** A save cut off by the connection: the transport closed under it or its session ended. */
const connectionLost = (error: unknown): boolean =>
  error instanceof TavixTransportClosedError ||
  (error instanceof DOMException && error.name === "AbortError");

// One form serves the three windows; its kind comes with the definition.
function FormArticoloPage(
  props: WindowPageProps<FormArticoloArgs | undefined, FormWindowProps>,
): JSX.Element {
  // The kind and the article are fixed for the window's life.
  const kind = props.kind;
  const idArticolo = props.args?.idArticolo;
  const p = usePermissions();
  const currentWindow = useCurrentWindow();
  const readonly = kind === "view";
  const record = useArticleRecord(kind, idArticolo);
  const form = createFormDataHandler<ArticleFormValue>(record);
  const hierarchy = useClassificationHierarchy();

  const units = usePairs(select.get_unita_di_misura);
  const unitLabels = createMemo(() => new Map(units()));
  const categories = usePairs(select.get_categorie_articolo);
  const lines = usePairs(select.get_linee);
  const commercialCategories = usePairs(select.get_categorie_commerciali);
  const [subcategoryRows] = useCachedServerQuery(() => callDescriptor(select.get_sottocategorie_commerciali));
  const subcategories = createMemo(() => {
    const groups = new Map<number, [number, string][]>();
    for (const [id, parent, label] of mapSeq(
      subcategoryRows() ?? [],
      (row) => [row[0], row[1], wireText(row[2])] as const,
    )) {
      const group = groups.get(parent) ?? [];
      group.push([id, label]);
      groups.set(parent, group);
    }
    return groups as ReadonlyMap<number, Pairs>;
  });
  const [suppliersReply] = useCachedServerQuery(() =>
    idArticolo === undefined ? null : callDescriptor(select.get_fornitori_articolo, idArticolo),
  );
  const suppliers = createMemo((): Pairs => {
    const reply = suppliersReply();
    return reply ? idLabelPairs(reply) : [];
  });
  const [vat] = useCachedServerQuery(() => callDescriptor(api.general.get_iva_corrente));

  const tabs = createMemo(() => articleFormTabs(kind, p.articoli));
  const [tab, setTab] = createSignal(FORM_TAB_DATI);
  // A tab that goes away with its permission gives the view back to "Dati".
  createEffect(() => {
    if (tab() === FORM_TAB_DISTINTA_BASE && tabs()[FORM_TAB_DISTINTA_BASE] === null) setTab(FORM_TAB_DATI);
  });

  const saveCall = useConnectedCall(
    kind === "update" ? api.articoli_form.update_articolo : api.articoli_form.insert_articolo,
  );
  const save = async (): Promise<void> => {
    const call = saveCall();
    if (!call) return;
    const valid = form.validate();
    const value = form.getValue();
    if (!valid || !value || value.classificazione === null) {
      notify({
        text: SAVE_INVALID_TEXT,
        type: "danger",
        showCloseButton: true,
        closeTimeout: SAVE_INVALID_MS,
      });
      return;
    }
    try {
      // An emptied number fails in the encoder, before anything is sent, and shows as a failure.
      await call(saveArticle(value));
    } catch (error) {
      presentRpcError(
        connectionLost(error) ? new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE) : error,
      );
      return;
    }
    currentWindow?.close();
  };

  return (
    <Page {...(readonly ? {} : { fabOnSave: save, fabDisabled: saveCall() === null })}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={form}>
        <PageSection>
          <TabBox>
            <Tabs tabs={tabs()} selectedIndex={tab()} onChange={setTab} />
          </TabBox>
        </PageSection>
        <SlideView current={tab()}>
          {[
            () => (
              <DataTab
                readonly={readonly}
                units={units()}
                categories={categories()}
                lines={lines()}
                suppliers={suppliers()}
                hierarchy={hierarchy}
              />
            ),
            () =>
              tabs()[FORM_TAB_DISTINTA_BASE] === null ? null : (
                <BillsOfMaterials kind={kind} units={unitLabels()} />
              ),
            () => <PackagingTab readonly={readonly} />,
            () => <PricesTab readonly={readonly} record={record} vatRate={vat()?.[1] ?? null} />,
            () => <QualityControlTab kind={kind} />,
            () => (
              <CommercialTab
                readonly={readonly}
                record={record}
                categories={commercialCategories()}
                subcategories={subcategories()}
              />
            ),
            () => (idArticolo === undefined ? null : <ReceiptsTab idArticolo={idArticolo} />),
          ]}
        </SlideView>
      </Form>
    </Page>
  );
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo articolo", update: "Modifica articolo", view: "Visualizza articolo" },
  page: FormArticoloPage,
  insertArgs: noArguments,
  storedArgs: articleArgs,
  canInsert: (p) => p.articoli.FORM_INSERT,
  canRead: (p) => p.articoli.FORM_GET_DATA,
  canUpdate: (p) => p.articoli.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: (args) => {
    prefetchLookups();
    prefetchServerQuery(callDescriptor(api.articoli_select.get_fornitori_articolo, args.idArticolo));
  },
});

export const NuovoArticolo = windows.insert;
export const ModificaArticolo = windows.update;
export const VisualizzaArticolo = windows.view;
