import { createComputed, createMemo, createSignal, on, Show, type Accessor, type JSX } from "solid-js";
import {
  Card,
  createFormDataHandler,
  Form,
  IconButton,
  InputDate,
  InputText,
  Page,
  PageSection,
  useCurrentWindow,
  type TableColumns,
} from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import { InputQuantity } from "../../inputs/InputQuantity";
import { formatQuantity, isQuantityZero } from "../../numbers/quantity";
import { useDocumentTypeSelect, useLocationSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { CustomerShipmentArticleView, CustomerShipmentDataView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { type WindowPageProps } from "../../windows/defineAppWindow";
import { notifySaveInvalid, presentSaveError } from "../fornitori/FormFornitore";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, type WindowArguments } from "../../windows/windowArguments";

/** A new shipment belongs to one customer order. */
const newShipmentArgs = { idOrdineDaCliente: argument.id };
const shipmentArgs = { idScarico: argument.id };
export type FormScaricoOrdineDaClienteArgs =
  WindowArguments<typeof newShipmentArgs> | WindowArguments<typeof shipmentArgs>;

function prefetchLookups(): void {
  prefetchServerQuery(callDescriptor(api.general.get_ubicazioni));
  prefetchServerQuery(callDescriptor(api.general.get_tipi_documento));
}

/** A line of the order as the shipment edits it. */
export interface ShipmentLine {
  readonly order_detail_id: number;
  readonly quantity: bigint;
  readonly remaining_quantity: bigint;
  readonly code: string;
  readonly description: string;
}

export interface ShipmentHeader {
  document_number: string;
  order_id: number;
  location_id: number | null;
  document_type_id: number | null;
  document_date: number | null;
  shipment_date: number | null;
}

const lineOf = (a: CustomerShipmentArticleView): ShipmentLine => ({
  order_detail_id: a.order_detail_id,
  quantity: a.quantity,
  remaining_quantity: a.remaining_quantity,
  code: wireText(a.code),
  description: wireText(a.description),
});

const dateOrNull = (date: number): number | null => (date === 0 ? null : date);

function loadShipment(data: CustomerShipmentDataView): { header: ShipmentHeader; lines: ShipmentLine[] } {
  return {
    header: {
      document_number: wireText(data.document_number),
      order_id: data.order_id,
      location_id: data.location_id === 0 ? null : data.location_id,
      document_type_id: data.document_type_id === 0 ? null : data.document_type_id,
      document_date: dateOrNull(data.document_date),
      shipment_date: dateOrNull(data.shipment_date),
    },
    lines: mapSeq(data.articles, lineOf),
  };
}

/** The shipment as the insert and update take it, every line included; null without its header. */
export function shipmentToWire(header: ShipmentHeader, lines: readonly ShipmentLine[]) {
  if (
    header.location_id === null ||
    header.document_type_id === null ||
    header.document_date === null ||
    header.shipment_date === null
  )
    return null;
  return {
    document_number: header.document_number,
    articles: lines.map((l) => ({ order_detail_id: l.order_detail_id, quantity: l.quantity })),
    order_id: header.order_id,
    location_id: header.location_id,
    document_type_id: header.document_type_id,
    document_date: header.document_date,
    shipment_date: header.shipment_date,
  };
}

/** The quantity a line's button sets: the rest while nothing is entered, else 0. */
export const toggledQuantity = (line: ShipmentLine): bigint =>
  isQuantityZero(line.quantity) ? line.remaining_quantity : 0n;

type Loaded = { header: ShipmentHeader; lines: ShipmentLine[] } | null;

function useShipmentSource(
  props: WindowPageProps<FormScaricoOrdineDaClienteArgs, FormWindowProps>,
): Accessor<Loaded> {
  const args = props.args;
  if ("idOrdineDaCliente" in args) {
    const order = args.idOrdineDaCliente;
    const lines = useDirectCall(api.ordini_da_cliente_scarico.get_articoli, () => [order] as [number]);
    return createMemo(() => {
      const reply = lines();
      if (!reply) return null;
      return {
        header: {
          document_number: "",
          order_id: order,
          location_id: null,
          document_type_id: null,
          document_date: null,
          shipment_date: null,
        },
        lines: mapSeq(reply, lineOf),
      };
    });
  }
  const id = args.idScarico;
  if (props.kind === "view") {
    const [data] = useCachedServerQuery(() =>
      callDescriptor(api.ordini_da_cliente_scarico.scrico_get_data, id),
    );
    return createMemo(() => {
      const reply = data();
      return reply ? loadShipment(reply) : null;
    });
  }
  const data = useDirectCall(api.ordini_da_cliente_scarico.scrico_get_data, () => [id] as [number]);
  return createMemo(() => {
    const reply = data();
    return reply ? loadShipment(reply) : null;
  });
}

const moveFocus = (): void => focusNext((element) => element.tagName !== "BUTTON");

// One form serves the three windows; its kind comes with the definition.
function FormScaricoPage(
  props: WindowPageProps<FormScaricoOrdineDaClienteArgs, FormWindowProps>,
): JSX.Element {
  const view = props.kind === "view";
  const currentWindow = useCurrentWindow();
  const LocationSelect = useLocationSelect();
  const DocumentTypeSelect = useDocumentTypeSelect();
  const loaded = useShipmentSource(props);
  const form = createFormDataHandler<ShipmentHeader>(() => loaded()?.header ?? null);
  const [lines, setLines] = createSignal<ShipmentLine[]>([]);
  createComputed(
    on(loaded, (value) => {
      setLines(value?.lines ?? []);
    }),
  );
  const setQuantity = (id: number, quantity: bigint): void => {
    setLines((rows) => rows.map((r) => (r.order_detail_id === id ? { ...r, quantity } : r)));
  };

  const saveCall = useConnectedCall(
    props.kind === "insert"
      ? api.ordini_da_cliente_scarico.insert_scarico
      : api.ordini_da_cliente_scarico.update_scarico,
  );
  const save = async (): Promise<void> => {
    if (!form.validate()) return notifySaveInvalid();
    const header = form.getValue();
    if (!header) return;
    const input = shipmentToWire(header, lines());
    if (!input) return;
    if (!saveCall()) return;
    try {
      if ("idScarico" in props.args) {
        await api.ordini_da_cliente_scarico.update_scarico(props.args.idScarico, input);
      } else {
        await api.ordini_da_cliente_scarico.insert_scarico(input);
      }
    } catch (error) {
      presentSaveError(error);
      return;
    }
    currentWindow?.close();
  };

  const columns: TableColumns<ShipmentLine> = {
    evaso: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => (
        <Show
          when={isQuantityZero(cell.row().quantity)}
          fallback={
            <IconButton
              icon="close"
              color="danger"
              variant="link"
              title="Azzera quantità"
              aria-label="Azzera quantità"
              onClick={() => setQuantity(cell.row().order_detail_id, toggledQuantity(cell.row()))}
            />
          }
        >
          <IconButton
            icon="check"
            color="primary"
            variant="link"
            title="Scarica quantità rimanente"
            aria-label="Scarica quantità rimanente"
            onClick={() => setQuantity(cell.row().order_detail_id, toggledQuantity(cell.row()))}
          />
        </Show>
      ),
    },
    qta: {
      title: "QTA",
      align: "right",
      exportData: (row) => row.quantity,
      exportKind: "quantity",
      ...(view
        ? { text: (row: ShipmentLine) => formatQuantity(row.quantity) }
        : {
            noPadding: true,
            createCell: (cell: { row: () => ShipmentLine }) => (
              <InputQuantity
                tableMode
                aria-label="QTA"
                class="text-end"
                value={cell.row().quantity}
                onValueChange={(qta) => setQuantity(cell.row().order_detail_id, qta ?? 0n)}
                onEnter={() => moveFocus()}
              />
            ),
          }),
    },
    qta_da_evadere: {
      title: "QTA da evadere",
      align: "right",
      text: (row) => formatQuantity(row.remaining_quantity),
      exportData: (row) => row.remaining_quantity,
      exportKind: "quantity",
    },
    codice: { title: "Codice", data: "code" },
    descrizione: { title: "Descrizione", data: "description" },
  };

  return (
    <Page {...(view ? {} : { fabOnSave: save, fabDisabled: saveCall() === null })}>
      <h1 class="visually-hidden">{props.title}</h1>
      <Form formDataHandler={form}>
        <PageSection>
          <Card>
            <div class="row">
              <div class="col-12 col-md-6">
                <InputDate label="Data scarico" field="shipment_date" required readonly={view} />
              </div>
              <div class="col-12 col-md-6">
                {LocationSelect({
                  label: "Ubicazione",
                  field: "location_id",
                  required: true,
                  readonly: view,
                })}
              </div>
              <div class="col-12 col-md-4">
                {DocumentTypeSelect({
                  label: "Tipo documento",
                  field: "document_type_id",
                  required: true,
                  readonly: view,
                })}
              </div>
              <div class="col-12 col-md-4">
                <InputDate label="Data documento" field="document_date" required readonly={view} />
              </div>
              <div class="col-12 col-md-4">
                <InputText label="Numero documento" field="document_number" readonly={view} />
              </div>
            </div>
          </Card>
        </PageSection>
        <VantrelTable<ShipmentLine>
          data={lines()}
          columns={columns}
          columnsDisplayProps={[
            { key: "evaso", width: "3rem", hidden: view },
            { key: "qta", width: "10rem" },
            { key: "qta_da_evadere", width: "10rem" },
            { key: "codice", width: "10rem" },
            { key: "descrizione", width: 1 },
          ]}
          exportName="Articoli scarico ordine da cliente"
        />
      </Form>
    </Page>
  );
}

const windows = defineFormWindows({
  titles: {
    insert: "Scarico ordine da cliente",
    update: "Modifica scarico ordine da cliente",
    view: "Visualizza scarico ordine da cliente",
  },
  page: FormScaricoPage,
  insertArgs: newShipmentArgs,
  storedArgs: shipmentArgs,
  canInsert: (p) => p.clienti.scarico.FORM_INSERT,
  canRead: (p) => p.clienti.scarico.FORM_GET_DATA,
  canUpdate: (p) => p.clienti.scarico.FORM_UPDATE,
  prefetchInsert: prefetchLookups,
  prefetchStored: prefetchLookups,
});

export const InsertScaricoOrdineDaCliente = windows.insert;
export const UpdateScaricoOrdineDaCliente = windows.update;
/** Also opened from the details of a stock operation of kind CustomerShipment. */
export const ViewScaricoOrdineDaCliente = windows.view;
