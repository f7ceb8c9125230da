import { createEffect, createSignal, Show, untrack, type JSX } from "solid-js";
import { Button, InputText, Page, PageSection, useCurrentWindow } from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { wireText } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { parseQualityControls, rereadQualityControls, type QualityControlRow } from "./productionLogic";

const TITLE = "Controllo qualità";
const quality = api.produzione_controllo_qualita;

const controlArgs = { idProduzione: argument.id };

function ControlloQualitaPage(props: WindowPageProps<{ idProduzione: number }>): JSX.Element {
  const current = useCurrentWindow();
  const [controls] = useCachedServerQuery(() =>
    callDescriptor(quality.get_controlli, props.args.idProduzione),
  );
  // No answer yet is the empty list. The typed values live beside the rows, so that typing never rebuilds
  // the table under the cursor; a read again (every read is, after a reconnection) keeps the value of each
  // unchanged row, and the sheet stays as it is while that read is on its way.
  const [rows, setRows] = createSignal<QualityControlRow[]>([]);
  let values: string[] = [];
  createEffect(() => {
    const text = controls();
    if (text === undefined || text === null) return;
    const next = rereadQualityControls(untrack(rows), values, parseQualityControls(wireText(text)));
    values = next.values;
    setRows(next.rows);
  });
  const setValue = (index: number, value: string): void => void (values[index] = value);
  const results = (): string =>
    JSON.stringify(rows().map((row, i): QualityControlRow => [row[0], row[1], values[i] ?? ""]));
  // One outcome at a time: a second press while one is on its way sends nothing. A failed outcome
  // keeps the sheet as filled; success closes the window.
  const [busy, setBusy] = createSignal(false);
  const finish = async (send: () => Promise<unknown>): Promise<void> => {
    if (busy()) return;
    setBusy(true);
    try {
      await send();
      current?.close();
    } catch (error) {
      presentRpcError(error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <VantrelTable<QualityControlRow>
        exportName="Controllo qualità"
        data={rows()}
        sticky
        columns={{
          nome: { title: "Nome parametro", text: (row) => row[0] },
          riferimento: { title: "Valori di riferimento", text: (row) => row[1] },
          valore: {
            title: "Valore",
            // The field is the cell's frame and keeps the cell's inset itself.
            noPadding: true,
            exportData: (_row: QualityControlRow, index: number) => values[index] ?? "",
            // A new row at this place gets a field of its own, starting from its value.
            createCell: (cell) => (
              <Show when={cell.row()} keyed>
                {(_row) => (
                  <InputText
                    tableMode
                    aria-label="Valore"
                    defaultValue={values[cell.index()] ?? ""}
                    onValueChange={(value) => setValue(cell.index(), value)}
                    onEnter={() => focusNext((element) => element.tagName === "INPUT")}
                  />
                )}
              </Show>
            ),
          },
        }}
        columnsDisplayProps={[
          { key: "nome", width: 1 },
          { key: "riferimento", width: 1 },
          { key: "valore", width: 1 },
        ]}
      />
      <PageSection>
        <div class="d-flex justify-content-between">
          <Button
            icon="close"
            color="danger"
            disabled={busy()}
            onClick={() => void finish(() => quality.esito_negativo(props.args.idProduzione, results(), []))}
          >
            Termina con esito negativo
          </Button>
          <Button
            icon="check"
            color="primary"
            disabled={busy()}
            onClick={() => void finish(() => quality.esito_positivo(props.args.idProduzione, results()))}
          >
            Termina con esito positivo
          </Button>
        </div>
      </PageSection>
    </Page>
  );
}

/** The final quality control of a production. */
export const ControlloQualita = defineAppWindow({
  title: TITLE,
  guard: (p) => p.produzione.CONTROLLO_QUALITA,
  args: controlArgs,
  page: ControlloQualitaPage,
  prefetch: (args) => prefetchServerQuery(callDescriptor(quality.get_controlli, args.idProduzione)),
});
