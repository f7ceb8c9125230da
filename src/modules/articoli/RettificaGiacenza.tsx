import { createMemo, Show, type JSX } from "solid-js";
import {
  Card,
  createFormDataHandler,
  Form,
  InputDate,
  notify,
  Page,
  PageSection,
  useCurrentWindow,
  type PackedDate,
} from "@vantrel/plinthkit";
import { TavixRangeError, TavixTransportClosedError } from "@vantrel/tavix";
import { idLabelPairs } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { ArticleAdjustment } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../tavix/errors";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { errorText } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import type { VisibleLocation } from "./LocationQuantitiesField";
import { StockAdjustmentGrid, type StockAdjustmentGridControl } from "./StockAdjustmentGrid";

const TITLE = "Rettifica giacenza";
const VALIDATION_TEXT = "Inserire almeno un articolo e controllare quantità e duplicati.";
export const TOO_LARGE_TEXT = "La rettifica è troppo grande per un solo salvataggio: dividerla in più file.";
/** How long the save's failures stay on screen. */
export const STOCK_COUNT_NOTICE_MS = 5_000;

/** The form of both stock-count windows. */
export interface StockCountValue {
  date: PackedDate | null;
  articles: ArticleAdjustment[];
}

/** The reads both stock-count windows start from: the articles and the stock locations. */
export function prefetchStockCountLookups(): void {
  prefetchServerQuery(callDescriptor(api.articoli_select.get_articoli_search));
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
}

/**
 * The locations the user may count, in the order the server lists them; null until they first load. While
 * they are read again (a reconnection) the last ones stay, so that the grid and its lines stay too.
 */
export function useVisibleLocations(): () => readonly VisibleLocation[] | null {
  const [data] = useCachedServerQuery(() => callDescriptor(api.general.get_ubicazioni));
  return createMemo<readonly VisibleLocation[] | null>((last) => {
    const reply = data();
    return reply ? idLabelPairs(reply).map(([id, label]) => ({ id, label })) : last;
  }, null);
}

/** A danger notice with a close button, as every failure of these windows shows. */
export function notifyStockCountFailure(text: string): void {
  notify({ text, type: "danger", showCloseButton: true, closeTimeout: STOCK_COUNT_NOTICE_MS });
}

// A save cut off by the connection: the transport closed under it or its session ended.
const connectionLost = (error: unknown): boolean =>
  error instanceof TavixTransportClosedError ||
  (error instanceof DOMException && error.name === "AbortError");

function failureText(error: unknown): string {
  // The encoder refuses, before sending anything, a request above the connection's message limit.
  if (error instanceof TavixRangeError && error.code === "BODY_TOO_LARGE") return TOO_LARGE_TEXT;
  return connectionLost(error) ? CONNECTION_UNAVAILABLE_MESSAGE : errorText(error);
}

export interface StockCountPageProps {
  readonly title: string;
  readonly validationText: string;
  /** The instructions in the card, under the date. */
  readonly instructions: JSX.Element;
  /** What the card shows after them (the file row). */
  readonly children?: JSX.Element;
  readonly locations: () => readonly VisibleLocation[] | null;
  readonly control?: (control: StockAdjustmentGridControl) => void;
}

/** The page of a stock count: the date, the instructions, the grid and the floating save button. */
export function StockCountPage(props: StockCountPageProps): JSX.Element {
  const currentWindow = useCurrentWindow();
  const initial: StockCountValue = { date: null, articles: [] };
  const form = createFormDataHandler<StockCountValue>(() => initial);
  const saveCall = useConnectedCall(api.articoli_rettifica.rettifica_massiva_articoli);

  const save = async (): Promise<void> => {
    const call = saveCall();
    if (!call) return;
    if (!form.validate()) return notifyStockCountFailure(props.validationText);
    const value = form.getValue();
    if (!value || value.date === null) return;
    try {
      await call(value.articles, value.date);
    } catch (error) {
      notifyStockCountFailure(failureText(error));
      return;
    }
    currentWindow?.close();
  };

  return (
    <Page fabOnSave={save} fabDisabled={saveCall() === null}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={form}>
        <PageSection>
          <Card class="d-flex flex-column gap-2 p-3">
            <div style={{ "max-width": "16rem" }}>
              <InputDate label="Data" field="date" required />
            </div>
            <p class="m-0">{props.instructions}</p>
            {props.children}
          </Card>
        </PageSection>
        <Show when={(props.locations()?.length ?? 0) > 0}>
          <StockAdjustmentGrid locations={props.locations() ?? []} control={props.control} />
        </Show>
      </Form>
    </Page>
  );
}

function RettificaGiacenzaPage(): JSX.Element {
  const locations = useVisibleLocations();
  return (
    <StockCountPage
      title={TITLE}
      validationText={VALIDATION_TEXT}
      instructions="Selezionare un articolo per riga e indicare la quantità per ciascuna ubicazione."
      locations={locations}
    />
  );
}

export const RettificaGiacenza = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.RETTIFICA,
  args: noArguments,
  page: RettificaGiacenzaPage,
  prefetch: prefetchStockCountLookups,
});
