import { Show, type JSX } from "solid-js";
import { Card, createReadonlyListReader, Page, PageSection } from "@vantrel/plinthkit";
import { formatQuantity } from "../../numbers/quantity";
import { api } from "../../tavix-api";
import type { SequenceView } from "@vantrel/flatweave";
import type { DateTimeView, OptionalDateTimeView, ProductionDetailArticleView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useServerQuery } from "../../tavix/serverQuery";
import { formatDateTimeDate, formatDateTimeTime } from "../../tavix/temporal";
import { wireText } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { hasNotes } from "./productionLogic";

const TITLE = "Produzione effettuata";
const articlesReader = createReadonlyListReader<ProductionDetailArticleView>();

function Field(props: { label: string; value: string; class: string }): JSX.Element {
  return (
    <div class={props.class}>
      <div class="fw-bold">{props.label}</div>
      <div>{props.value}</div>
    </div>
  );
}

function VisualizzaProduzioneEffettuataPage(props: WindowPageProps<{ idProduzione: number }>): JSX.Element {
  const [details] = useServerQuery(() =>
    callDescriptor(api.produzione_main_page.get_dati_produzione, props.args.idProduzione),
  );
  const text = (read: (d: NonNullable<ReturnType<typeof details>>) => string): string => {
    const d = details();
    return d ? read(d) : "";
  };
  const time = (read: (d: NonNullable<ReturnType<typeof details>>) => OptionalDateTimeView) => {
    const d = details();
    const value = d ? read(d) : null;
    return value?.variant === "Some" ? (value.value as DateTimeView) : null;
  };
  const started = () => time((d) => d.started_at);
  const completed = () => time((d) => d.completed_at);
  const articles = (): SequenceView<ProductionDetailArticleView> | null => details()?.articles ?? null;
  const notes = (): string => text((d) => wireText(d.notes));
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageSection>
        <Card>
          <div class="row g-3">
            <Field class="col-12 col-md-3" label="Codice" value={text((d) => wireText(d.code))} />
            <Field class="col-12 col-md-7" label="Descrizione" value={text((d) => wireText(d.description))} />
            <Field class="col-12 col-md-2" label="Lotto" value={text((d) => wireText(d.lot))} />
            <Field class="col-12 col-md-5" label="Impianto" value={text((d) => wireText(d.plant))} />
            <Field class="col-12 col-md-3" label="Data Inizio" value={formatDateTimeDate(started())} />
            <Field class="col-6 col-md-2" label="Ora Inizio" value={formatDateTimeTime(started())} />
            <Field class="col-6 col-md-2" label="Ora Fine" value={formatDateTimeTime(completed())} />
          </div>
          <Show when={hasNotes(notes())}>
            <div class="fw-bold mt-3">Note</div>
            <div style={{ "white-space": "pre-wrap", "overflow-wrap": "anywhere" }}>{notes()}</div>
          </Show>
        </Card>
      </PageSection>
      <VantrelTable<ProductionDetailArticleView, SequenceView<ProductionDetailArticleView>>
        exportName="Articoli produzione effettuata"
        data={articles()}
        dataReader={articlesReader}
        sticky
        columns={{
          qta: {
            title: "QTA",
            text: (row) => formatQuantity(row.quantity),
            align: "right",
            exportKind: "quantity",
          },
          codice: { title: "Codice", text: (row) => wireText(row.code) },
          descrizione: { title: "Descrizione", text: (row) => wireText(row.description) },
        }}
        columnsDisplayProps={[
          { key: "qta", width: "8rem" },
          { key: "codice", width: "10rem" },
          { key: "descrizione", width: 1, minWidth: "10rem" },
        ]}
      />
    </Page>
  );
}

/** A completed production, read-only; the stock operation details open it too. */
export const VisualizzaProduzioneEffettuata = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.LIST,
  args: { idProduzione: argument.id },
  page: VisualizzaProduzioneEffettuataPage,
  prefetch: (args) =>
    prefetchServerQuery(callDescriptor(api.produzione_main_page.get_dati_produzione, args.idProduzione)),
});
