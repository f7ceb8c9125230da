import { createComputed, createMemo, createSignal, on, Show, type JSX } from "solid-js";
import { createFormDataHandler, InputCheckbox, InputDate, InputNumber, InputText } from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import { InputQuantity } from "../../inputs/InputQuantity";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { useDocumentTypeSelect, useLocationSelect } from "../../selects/applicationSelects";
import { VantrelTable } from "../../tables/VantrelTable";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import type { FormKind, WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";
import {
  emptyReceipt,
  followSupplierLines,
  loadReceipt,
  receiptLines,
  saveReceipt,
  tickLine,
  type ReceiptFormValue,
  type ReceiptLine,
} from "./receiptFormValue";
import { SupplierFormPage } from "./SupplierFormPage";

const receiptArgs = { idCarico: argument.id };
export type FormCaricoOrdineAFornitoreArgs = WindowArguments<typeof receiptArgs>;

const carico = api.ordini_a_fornitore_carico;

interface LoadedReceipt {
  readonly value: ReceiptFormValue;
  readonly lines: ReceiptLine[];
}

/** A new receipt, or a stored one read directly (update) or through the cache (view). */
function useReceiptRecord(kind: FormKind, id: number | undefined): () => LoadedReceipt | null {
  if (kind === "insert" || id === undefined) {
    const empty = { value: emptyReceipt(), lines: [] };
    return () => empty;
  }
  const loaded = (view: Parameters<typeof loadReceipt>[0] | null | undefined): LoadedReceipt | null =>
    view ? { value: loadReceipt(view), lines: receiptLines(view.articles) } : null;
  if (kind === "view") {
    const [record] = useCachedServerQuery(() => callDescriptor(carico.get_carico, id));
    return createMemo(() => loaded(record()));
  }
  const record = useDirectCall(carico.get_carico, () => [id] as [number]);
  return createMemo(() => loaded(record()));
}

const moveFocus = (): void => focusNext((element) => element.tagName !== "BUTTON");

function ReceiptLines(props: {
  view: boolean;
  lines: readonly ReceiptLine[];
  change: (index: number, line: ReceiptLine) => void;
}): JSX.Element {
  const edit = (index: number, change: (line: ReceiptLine) => ReceiptLine): void => {
    const line = props.lines[index];
    if (line) props.change(index, change(line));
  };
  return (
    <VantrelTable<ReceiptLine>
      data={props.lines}
      exportName="Articoli carico ordine a fornitore"
      columns={{
        evaso: {
          title: "Evaso",
          align: "center",
          exportKind: "boolean",
          exportData: (row) => row.fulfilled,
          createCell: (cell) => (
            <InputCheckbox
              aria-label="Evaso"
              checked={cell.row().fulfilled}
              readonly={props.view}
              disabled={props.view}
              onValueChange={(value) => edit(cell.index(), (line) => tickLine(line, value === true))}
            />
          ),
        },
        qta: {
          title: "QTA",
          align: "right",
          exportKind: "quantity",
          exportData: (row) => row.received_quantity,
          ...(props.view
            ? { text: (row: ReceiptLine) => formatQuantity(row.received_quantity) }
            : {
                noPadding: true,
                createCell: (cell: { row: () => ReceiptLine; index: () => number }) => (
                  <InputQuantity
                    tableMode
                    aria-label="QTA"
                    class="text-end"
                    value={cell.row().received_quantity}
                    onValueChange={(quantity) =>
                      edit(cell.index(), (line) => ({ ...line, received_quantity: quantity ?? 0n }))
                    }
                    onEnter={moveFocus}
                  />
                ),
              }),
        },
        qta_attesa: {
          title: "QTA attesa",
          align: "right",
          exportKind: "quantity",
          exportData: (row) => row.remaining_quantity,
          text: (row) => formatQuantity(row.remaining_quantity),
        },
        codice: { title: "Codice", text: (row) => row.code },
        descrizione: { title: "Descrizione", text: (row) => row.description },
        costo_unitario: {
          title: "Costo unitario imponibile",
          align: "right",
          exportKind: "money",
          exportData: (row) => row.taxable_unit_cost,
          ...(props.view
            ? { text: (row: ReceiptLine) => formatMoney(row.taxable_unit_cost) }
            : {
                noPadding: true,
                createCell: (cell: { row: () => ReceiptLine; index: () => number }) => (
                  <InputNumber
                    tableMode
                    aria-label="Costo unitario imponibile"
                    value={cell.row().taxable_unit_cost}
                    formatter={formatMoney}
                    onValueChange={(cost) =>
                      edit(cell.index(), (line) => ({ ...line, taxable_unit_cost: cost ?? 0 }))
                    }
                    onEnter={moveFocus}
                  />
                ),
              }),
        },
      }}
      columnsDisplayProps={[
        { key: "evaso", width: "6rem" },
        { key: "qta", width: "8rem" },
        { key: "qta_attesa", width: "8rem" },
        { key: "codice", width: "10rem" },
        { key: "descrizione", width: 1 },
        { key: "costo_unitario", width: "12rem" },
      ]}
    />
  );
}

/**
 * The lines of a new receipt follow its supplier (`followSupplierLines`). A supplier chosen while the call
 * cannot be made reads nothing, and the lines of the one before go, so that they are never saved under it.
 */
function useOpenLines(setLines: (lines: ReceiptLine[]) => void): (supplier: number | null) => void {
  const openLines = useConnectedCall(carico.get_articoli_in_ordine);
  return followSupplierLines(
    async (supplier) => {
      const call = openLines();
      return call ? receiptLines(await call(supplier)) : [];
    },
    setLines,
    presentRpcError,
  );
}

// One form serves the three windows; its kind comes with the definition.
function FormCaricoPage(
  props: WindowPageProps<FormCaricoOrdineAFornitoreArgs | undefined, FormWindowProps>,
): JSX.Element {
  const kind = props.kind;
  const view = kind === "view";
  const LocationSelect = useLocationSelect();
  const DocumentTypeSelect = useDocumentTypeSelect();
  const record = useReceiptRecord(kind, props.args?.idCarico);
  const handler = createFormDataHandler<ReceiptFormValue>(() => record()?.value ?? null);
  const [lines, setLines] = createSignal<ReceiptLine[]>([]);
  // Before the lines' table is made, so that its row count starts from the loaded lines.
  createComputed(on(record, (loaded) => setLines(loaded ? [...loaded.lines] : [])));
  const chooseSupplier = useOpenLines(setLines);

  const saveCall = useConnectedCall(kind === "update" ? carico.update_carico : carico.insert_carico);
  const half = "col-12 col-md-6";
  const third = "col-12 col-md-4";
  return (
    <SupplierFormPage
      title={props.title}
      view={view}
      handler={handler}
      saveCall={saveCall}
      record={(value) => saveReceipt(value, lines())}
      supplierReadonly={kind !== "insert"}
      onSupplierChange={(id) => {
        if (kind === "insert") chooseSupplier(id);
      }}
      header={
        <>
          <div class={half}>
            <InputDate label="Data arrivo" field="arrival_date" required readonly={view} />
          </div>
          <div class={half}>
            {LocationSelect({
              label: "Ubicazione",
              field: "location_id",
              required: true,
              readonly: view,
            })}
          </div>
          <div class={third}>
            {DocumentTypeSelect({
              label: "Tipo documento",
              field: "document_type_id",
              required: true,
              readonly: view,
            })}
          </div>
          <div class={third}>
            <InputDate label="Data documento" field="document_date" required readonly={view} />
          </div>
          <div class={third}>
            <InputText label="Numero documento" field="document_number" readonly={view} />
          </div>
        </>
      }
    >
      <Show when={record()}>
        <ReceiptLines
          view={view}
          lines={lines()}
          change={(index, line) => setLines((all) => all.map((l, i) => (i === index ? line : l)))}
        />
      </Show>
    </SupplierFormPage>
  );
}

function prefetchLookups(): void {
  prefetchServerQuery(callDescriptor(api.fornitori_select.get_fornitori));
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
  prefetchServerQuery(callDescriptor(api.general.get_tipi_documento));
}

const windows = defineFormWindows({
  titles: {
    insert: "Nuovo carico ordine a fornitore",
    update: "Modifica carico ordine a fornitore",
    view: "Visualizza carico ordine a fornitore",
  },
  page: FormCaricoPage,
  insertArgs: noArguments,
  storedArgs: receiptArgs,
  canInsert: (p) => p.fornitori.carico.FORM_INSERT,
  canRead: (p) => p.fornitori.carico.FORM_GET_DATA,
  canUpdate: (p) => p.fornitori.carico.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: prefetchLookups,
});

export const InsertCaricoOrdineAFornitore = windows.insert;
export const UpdateCaricoOrdineAFornitore = windows.update;
/** Also opened from the details of a stock operation of kind SupplierReceipt. */
export const ViewCaricoOrdineAFornitore = windows.view;
