import { createSignal, getOwner, Show, type Accessor, type JSX } from "solid-js";
import type { PooledStr, SplitInt64 } from "@vantrel/flatweave";
import {
  Card,
  IconButton,
  InputDate,
  InputSelect,
  InputText,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { formatQuantity } from "../../numbers/quantity";
import { actionColumnDisplay, useBroadcastMutation, usePermissions } from "../../remote-services";
import { useArticleSelect } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type {
  CompletedProductionRowView,
  DateTimeView,
  ProductionInProgressRowView,
  ProductionOrderRowView,
  ProductionQualityControlRowView,
  TableExportFormat,
  TableStreamOptions,
} from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { createDateRange } from "../../tavix/dateRange";
import { presentRpcError } from "../../tavix/rpcErrors";
import { formatDateTimeDate, formatDateTimeTime } from "../../tavix/temporal";
import { toOption } from "../../tavix/wire";
import { withContexts } from "../../tables/cellContexts";
import { defineSortCodes } from "../../tables/sortCodes";
import type { TableStreamCall } from "../../tables/table-stream-registry";
import { tableExportCallbacks, type TableExportFunction } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { ConfirmedDelete, createRowAtOpen, OpenButton } from "../../tables/rowActions";
import { ControlloQualita } from "./ControlloQualita";
import { DistintaBaseProduzione } from "./DistintaBaseProduzione";
import { completedArguments, finishTexts, moveDisabled } from "./productionLogic";
import { NotesPopover, QuantityPopover } from "./productionPopovers";
import { VisualizzaProduzioneEffettuata } from "./VisualizzaProduzioneEffettuata";

const main = api.produzione_main_page;
const orders = api.produzione_ordine_di_produzine;
const inProgress = api.produzione_produzione_in_corso;

/** Every production list is cached under this tag; the orders list under its own too. */
export const PRODUCTION_TAG = "produzione";
export const ORDERS_TAG = "ordini-di-produzione";

/** The plant filter's items: all plants first. */
export type PlantItems = readonly (readonly [number | null, string])[];

export const productionSortCodes = defineSortCodes({
  codice: 4,
  descrizione: 6,
  lotto: 8,
  impianto: 10,
  qta: 12,
  note: 14,
  data_inizio: 16,
  ora_inizio: 18,
  // The completion time has no code of its own in the lists' set: the server sorts it by 20.
  ora_fine: 20,
});

interface BaseRow {
  readonly id: number;
  readonly quantity: SplitInt64;
  readonly unit: PooledStr;
  readonly code: PooledStr;
  readonly description: PooledStr;
  readonly lot: PooledStr;
  readonly plant: PooledStr;
  readonly notes: PooledStr;
}
interface StartedRow extends BaseRow {
  readonly started_at: DateTimeView;
}

const sorted = { sortable: true, resizable: true } as const;

function baseColumns<T extends BaseRow>(): TableColumns<T> {
  return {
    codice: { title: "Codice", text: (row) => row.code.value, ...sorted },
    descrizione: { title: "Descrizione", text: (row) => row.description.value, ...sorted },
    lotto: { title: "Lotto", text: (row) => row.lot.value, ...sorted },
    impianto: { title: "Impianto", text: (row) => row.plant.value, ...sorted },
    qta: { title: "QTA", text: (row) => formatQuantity(row.quantity), align: "right", ...sorted },
    note: { title: "Note", text: (row) => row.notes.value, ...sorted },
  } as TableColumns<T>;
}

function startedColumns<T extends StartedRow>(): TableColumns<T> {
  return {
    ...baseColumns<T>(),
    data_inizio: { title: "Data inizio", text: (row) => formatDateTimeDate(row.started_at), ...sorted },
    ora_inizio: { title: "Ora inizio", text: (row) => formatDateTimeTime(row.started_at), ...sorted },
  } as TableColumns<T>;
}

function baseDisplay(notes: boolean): ColumnDisplayProps[] {
  return [
    { key: "codice", width: "10rem" },
    { key: "descrizione", width: 1, minWidth: "10rem" },
    { key: "lotto", width: "8rem" },
    { key: "impianto", width: "15rem" },
    { key: "qta", width: "6rem" },
    { key: "note", width: 1, minWidth: "8rem", hidden: !notes },
  ];
}

const startedDisplay: ColumnDisplayProps[] = [
  { key: "data_inizio", width: "8rem" },
  { key: "ora_inizio", width: "6rem" },
];

function PlantFilter(props: {
  items: PlantItems;
  value: number | null;
  onChange: (plant: number | null) => void;
}): JSX.Element {
  return (
    <InputSelect<number | null>
      label="Impianto"
      items={props.items}
      itemMode="pair"
      value={props.value}
      renderSelectedText={(selected) => selected?.[0] ?? "Tutti"}
      onValueChange={(value) => props.onChange(value)}
    />
  );
}

/**
 * A row action that calls its endpoint and presents a failure; the lists follow the server's events. The
 * popovers' saves present their own failures and stay open.
 */
async function run(action: () => Promise<unknown>): Promise<void> {
  try {
    await action();
  } catch (error) {
    presentRpcError(error);
  }
}

function ActionIcon(props: {
  label: string;
  icon: string;
  color?: "text" | "primary" | "danger";
  onClick?: () => void;
  disabled?: boolean;
  ref?: (element: HTMLElement) => void;
}): JSX.Element {
  return (
    <IconButton
      ref={props.ref}
      icon={props.icon}
      color={props.color ?? "text"}
      variant="link"
      title={props.label}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={() => props.onClick?.()}
    />
  );
}

function NotesAction(props: { row: Accessor<BaseRow> }): JSX.Element {
  return (
    <NotesPopover
      value={props.row().notes.value}
      onSave={(text) => main.set_note(props.row().id, text)}
      trigger={(ref) => <ActionIcon ref={ref} label="Modifica note" icon="sticky_note_2" />}
    />
  );
}

/** The frame every tab shares: its filter card, then the list with its totals and exports. */
function ProductionList<T extends BaseRow>(props: {
  filters: JSX.Element;
  source: ReturnType<typeof useTableStream<T>>;
  columns: TableColumns<T>;
  display: ColumnDisplayProps[];
  onSort: (order: number) => void;
  exportName: string;
  order: Accessor<number>;
  exportStream: TableExportFunction;
}): JSX.Element {
  const [source, createTotal] = props.source;
  const quantities = createTotal.quantitiesBy(
    "Totale QTA",
    (row) => row.unit.value,
    (row) => row.quantity,
  );
  return (
    <>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            {props.filters}
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<T>
        source={source}
        columns={props.columns}
        columnsDisplayProps={props.display}
        sticky
        onSort={(key, direction) => props.onSort(productionSortCodes.orderFor(key, direction))}
        totals={quantities()}
        exportCallbacks={tableExportCallbacks(props.exportName, props.order, props.exportStream)}
      />
    </>
  );
}

type PlantStream<T> = (plant: ReturnType<typeof toOption<number>>) => TableStreamCall<T>;
type PlantExport = (
  options: TableStreamOptions,
  plant: ReturnType<typeof toOption<number>>,
  format: TableExportFormat,
) => ReturnType<TableExportFunction>;

/** A tab filtered by plant only. */
function PlantTab<T extends BaseRow>(props: {
  plants: PlantItems;
  stream: PlantStream<T>;
  exportStream: PlantExport;
  exportName: string;
  tags: readonly string[];
  columns: (order: Accessor<number>, total: Accessor<number>) => TableColumns<T>;
  display: () => ColumnDisplayProps[];
}): JSX.Element {
  const [plant, setPlant] = createSignal<number | null>(null);
  const [order, setOrder] = createSignal(0);
  const stream = useTableStream<T>(() => props.stream(toOption(plant())), order, ...props.tags);
  const total = (): number => stream[0]()?.initialPage.count ?? 0;
  return (
    <ProductionList<T>
      filters={
        <div class="col-12 col-md-4">
          <PlantFilter items={props.plants} value={plant()} onChange={setPlant} />
        </div>
      }
      source={stream}
      columns={props.columns(order, total)}
      display={props.display()}
      onSort={setOrder}
      exportName={props.exportName}
      order={order}
      exportStream={(options, format) => props.exportStream(options, toOption(plant()), format)}
    />
  );
}

function buttonsColumn<T>(
  create: (row: Accessor<T>, index: Accessor<number>) => JSX.Element,
): TableColumns<T>[string] {
  const owner = getOwner();
  return {
    title: "",
    noPadding: true,
    exportData: false,
    createCell: (cell) => withContexts(owner, () => <div class="d-flex">{create(cell.row, cell.index)}</div>),
  };
}

// --- "Ordini di produzione" ---

function OrderActions(props: {
  row: Accessor<ProductionOrderRowView>;
  index: Accessor<number>;
  order: Accessor<number>;
  total: Accessor<number>;
}): JSX.Element {
  const p = usePermissions();
  const runBroadcast = useBroadcastMutation();
  const id = (): number => props.row().id;
  const deleted = createRowAtOpen(id);
  return (
    <>
      <Show when={p.produzione.ORDINE_DI_PRODUZIONE}>
        <ConfirmedDelete
          label="Elimina ordine di produzione"
          title="Elimina ordine di produzione"
          content="Sei sicuro di voler eliminare questo ordine di produzione?"
          onOpen={deleted.open}
          confirm={() =>
            run(() => runBroadcast(["produzione"], () => orders.elimina_ordine_di_produzione(deleted.row())))
          }
        />
        <QuantityPopover
          title="Dividi ordine di produzione"
          confirmText="Dividi"
          confirmIcon="call_split"
          value={props.row().quantity}
          onConfirm={(quantity) => orders.dividi_ordine_di_produzione(id(), quantity)}
          trigger={(ref) => <ActionIcon ref={ref} label="Dividi ordine di produzione" icon="call_split" />}
        />
      </Show>
      <Show when={p.produzione.MODIFICA_NOTE}>
        <NotesAction row={props.row} />
      </Show>
      <Show when={p.produzione.AVVIA_PRODUZIONE}>
        <OpenButton
          label="Avvia produzione"
          icon="play_arrow"
          color="primary"
          window={DistintaBaseProduzione}
          args={{ idProduzione: id(), kind: "avvia" }}
        />
      </Show>
    </>
  );
}

function MoveButtons(props: {
  row: Accessor<ProductionOrderRowView>;
  index: Accessor<number>;
  order: Accessor<number>;
  total: Accessor<number>;
}): JSX.Element {
  const disabled = () => moveDisabled(props.order(), props.index(), props.total());
  const move = (up: boolean): void => void run(() => main.move_ordine_di_produzione(props.row().id, up));
  return (
    <div class="d-flex">
      <ActionIcon label="Sposta su" icon="arrow_upward" disabled={disabled().up} onClick={() => move(true)} />
      <ActionIcon
        label="Sposta giù"
        icon="arrow_downward"
        disabled={disabled().down}
        onClick={() => move(false)}
      />
    </div>
  );
}

export function OrdersTab(props: { plants: PlantItems }): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  return (
    <PlantTab<ProductionOrderRowView>
      plants={props.plants}
      stream={(plant) => tableStreamDescriptor(main.ordini_di_produzione, plant)}
      exportStream={main.ordini_di_produzione_export}
      exportName="ordini-di-produzione"
      tags={[PRODUCTION_TAG, ORDERS_TAG]}
      columns={(order, total) => ({
        arrows: {
          title: "",
          noPadding: true,
          exportData: false,
          createCell: (cell) =>
            withContexts(owner, () => (
              <MoveButtons row={cell.row} index={cell.index} order={order} total={total} />
            )),
        },
        ...baseColumns<ProductionOrderRowView>(),
        buttons: buttonsColumn<ProductionOrderRowView>((row, index) => (
          <OrderActions row={row} index={index} order={order} total={total} />
        )),
      })}
      display={() => [
        { key: "arrows", width: "5.5rem", hidden: !p.produzione.SORT_ROWS },
        ...baseDisplay(p.produzione.VISUALIZZAZIONE_NOTE),
        {
          key: "buttons",
          ...actionColumnDisplay(
            p.produzione.ORDINE_DI_PRODUZIONE,
            p.produzione.ORDINE_DI_PRODUZIONE,
            p.produzione.MODIFICA_NOTE,
            p.produzione.AVVIA_PRODUZIONE,
          ),
        },
      ]}
    />
  );
}

// --- "Produzioni in corso" ---

function InProgressActions(props: { row: Accessor<ProductionInProgressRowView> }): JSX.Element {
  const p = usePermissions();
  const id = (): number => props.row().id;
  const texts = () => finishTexts(props.row().quality_control_type);
  return (
    <>
      <Show when={p.produzione.MODIFICA_NOTE}>
        <NotesAction row={props.row} />
      </Show>
      <Show when={p.produzione.PRODUZIONE_IN_CORSO}>
        <OpenButton
          label="Distinta base"
          icon="checklist"
          color="text"
          window={DistintaBaseProduzione}
          args={{ idProduzione: id(), kind: "update" }}
        />
        <QuantityPopover
          title={texts().title}
          confirmText={texts().confirm}
          confirmIcon="check"
          value={props.row().quantity}
          onConfirm={(quantity) => inProgress.termina_produzione(id(), quantity)}
          trigger={(ref) => <ActionIcon ref={ref} label={texts().title} icon={texts().icon} />}
        />
      </Show>
    </>
  );
}

export function InProgressTab(props: { plants: PlantItems }): JSX.Element {
  const p = usePermissions();
  return (
    <PlantTab<ProductionInProgressRowView>
      plants={props.plants}
      stream={(plant) => tableStreamDescriptor(main.produzioni_in_corso, plant)}
      exportStream={main.produzioni_in_corso_export}
      exportName="produzioni-in-corso"
      tags={[PRODUCTION_TAG]}
      columns={() => ({
        ...startedColumns<ProductionInProgressRowView>(),
        buttons: buttonsColumn<ProductionInProgressRowView>((row) => <InProgressActions row={row} />),
      })}
      display={() => [
        ...baseDisplay(p.produzione.VISUALIZZAZIONE_NOTE),
        ...startedDisplay,
        {
          key: "buttons",
          ...actionColumnDisplay(
            p.produzione.MODIFICA_NOTE,
            p.produzione.PRODUZIONE_IN_CORSO,
            p.produzione.PRODUZIONE_IN_CORSO,
          ),
        },
      ]}
    />
  );
}

// --- "Controllo qualità finale in corso" ---

function ControlActions(props: { row: Accessor<ProductionQualityControlRowView> }): JSX.Element {
  const p = usePermissions();
  const args = () => ({ idProduzione: props.row().id });
  return (
    <>
      <Show when={p.produzione.MODIFICA_NOTE}>
        <NotesAction row={props.row} />
      </Show>
      <Show when={p.produzione.CONTROLLO_QUALITA}>
        <OpenButton
          label="Controllo qualità"
          icon="design_services"
          color="primary"
          window={ControlloQualita}
          args={args()}
        />
      </Show>
    </>
  );
}

export function QualityControlTab(props: { plants: PlantItems }): JSX.Element {
  const p = usePermissions();
  return (
    <PlantTab<ProductionQualityControlRowView>
      plants={props.plants}
      stream={(plant) => tableStreamDescriptor(main.controllo_qualita_in_corso, plant)}
      exportStream={main.controllo_qualita_in_corso_export}
      exportName="controllo-qualita-in-corso"
      tags={[PRODUCTION_TAG]}
      columns={() => ({
        ...startedColumns<ProductionQualityControlRowView>(),
        buttons: buttonsColumn<ProductionQualityControlRowView>((row) => <ControlActions row={row} />),
      })}
      display={() => [
        ...baseDisplay(p.produzione.VISUALIZZAZIONE_NOTE),
        ...startedDisplay,
        {
          key: "buttons",
          ...actionColumnDisplay(p.produzione.MODIFICA_NOTE, p.produzione.CONTROLLO_QUALITA),
        },
      ]}
    />
  );
}

// --- "Produzioni effettuate" ---

function CompletedActions(props: { row: Accessor<CompletedProductionRowView> }): JSX.Element {
  const p = usePermissions();
  const id = (): number => props.row().id;
  return (
    <>
      <Show when={p.produzione.MODIFICA_NOTE}>
        <NotesAction row={props.row} />
      </Show>
      <Show when={p.produzione.MODIFICA_PRODUZIONE_CONCLUSA}>
        <QuantityPopover
          title="Modifica produzione"
          confirmText="Salva"
          confirmIcon="save"
          value={props.row().quantity}
          onConfirm={(quantity) => inProgress.modifica_qta_produzione_conclusa(id(), quantity)}
          trigger={(ref) => <ActionIcon ref={ref} label="Modifica produzione" icon="edit" />}
        />
      </Show>
      <Show when={p.produzione.LIST}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="primary"
          window={VisualizzaProduzioneEffettuata}
          args={{ idProduzione: id() }}
        />
      </Show>
    </>
  );
}

export function CompletedTab(props: { plants: PlantItems }): JSX.Element {
  const p = usePermissions();
  const ArticleSelect = useArticleSelect();
  const [plant, setPlant] = createSignal<number | null>(null);
  const [range, setRange] = createDateRange();
  const [lot, setLot] = createSignal("");
  const [article, setArticle] = createSignal<number | null>(null);
  const [order, setOrder] = createSignal(0);
  const filters = () =>
    completedArguments({ plant: plant(), range: range(), lot: lot(), article: article() });
  const stream = useTableStream<CompletedProductionRowView>(
    () => tableStreamDescriptor(main.produzioni_concluse, ...filters()),
    order,
    PRODUCTION_TAG,
  );
  const columns: TableColumns<CompletedProductionRowView> = {
    ...startedColumns<CompletedProductionRowView>(),
    ora_fine: { title: "Ora fine", text: (row) => formatDateTimeTime(row.completed_at), ...sorted },
    buttons: buttonsColumn<CompletedProductionRowView>((row) => <CompletedActions row={row} />),
  };
  return (
    <ProductionList<CompletedProductionRowView>
      filters={
        <>
          <div class="col-12 col-md-3">
            <PlantFilter items={props.plants} value={plant()} onChange={setPlant} />
          </div>
          <div class="col-12 col-md-3">
            <InputDate
              label="Data produzione"
              selectionModeRange
              onValueChange={(start, end) => setRange([start ?? null, end ?? null])}
            />
          </div>
          <div class="col-12 col-md-2">
            <InputText label="Lotto" value={lot()} onValueChange={setLot} />
          </div>
          <div class="col-12 col-md-4">
            {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id) })}
          </div>
        </>
      }
      source={stream}
      columns={columns}
      display={[
        ...baseDisplay(p.produzione.VISUALIZZAZIONE_NOTE),
        ...startedDisplay,
        { key: "ora_fine", width: "6rem" },
        {
          key: "buttons",
          ...actionColumnDisplay(
            p.produzione.MODIFICA_NOTE,
            p.produzione.MODIFICA_PRODUZIONE_CONCLUSA,
            p.produzione.LIST,
          ),
        },
      ]}
      onSort={setOrder}
      exportName="produzioni-concluse"
      order={order}
      exportStream={(options, format) => main.produzioni_concluse_export(options, ...filters(), format)}
    />
  );
}
