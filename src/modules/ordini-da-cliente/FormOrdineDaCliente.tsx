import {
  createComputed,
  createEffect,
  createMemo,
  createSignal,
  on,
  Show,
  untrack,
  type Accessor,
  type JSX,
} from "solid-js";
import {
  Card,
  createFormDataHandler,
  Form,
  InputCheckbox,
  InputDate,
  InputNumber,
  InputSelect,
  InputSelectSearch,
  InputTextArea,
  Page,
  PageSection,
  SlideView,
  Tabs,
  useCurrentWindow,
} from "@vantrel/plinthkit";
import { InputQuantity } from "../../inputs/InputQuantity";
import { formatMoney, numberFormat } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { idLabelPairs } from "../../selects/applicationSelects";
import { indexedRows, useDependentLookup } from "../../selects/sharedSelect";
import { LineGrid, type LineGridCell, type LineGridColumn } from "../../tables/line-grid/LineGrid";
import { numberEditor } from "../../tables/line-grid/line-editors";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { mapSeq, toOption } from "../../tavix/wire";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument, optional, type WindowArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import {
  CustomerAgentSelect,
  CustomerSelect,
  CustomerSiteSelect,
  useCustomerAgentLookup,
} from "../clienti/customerLookups";
import { notifySaveInvalid, presentSaveError } from "../fornitori/FormFornitore";
import type { Pairs } from "../fornitori/partnerGrids";
import {
  changedDefaults,
  commissionsDiffer,
  defaultsOf,
  emptyLine,
  emptyOrder,
  lineHasContent,
  linePrice,
  loadOrder,
  loadPending,
  optionOf,
  orderToWire,
  totalPieces,
  unitPrice,
  withGift,
  type ArticleOption,
  type OrderFormValue,
  type OrderLine,
} from "./orderFormValue";
import { ORDER_STATUS_LABELS } from "./orderStatus";

/** The four windows of the order form: validating a pending order is an insert too. */
export type OrderFormWindow = "insert" | "validate" | "update" | "view";

const TITLES: Readonly<Record<OrderFormWindow, string>> = {
  insert: "Nuovo ordine da cliente",
  validate: "Convalida ordine da cliente",
  update: "Modifica ordine da cliente",
  view: "Visualizza ordine da cliente",
};

const newOrderArgs = {
  /** The order whose data the new one copies. */
  idOrdineCopy: optional(argument.id),
  /** The pending order that the new one validates. */
  idOrdineDaConvalidare: optional(argument.id),
};
const validationArgs = { idOrdineDaConvalidare: argument.id };
const orderArgs = { idOrdine: argument.id };

type NewOrderArgs = WindowArguments<typeof newOrderArgs>;
export type FormOrdineDaClienteArgs = NewOrderArgs | WindowArguments<typeof orderArgs>;

const NO_OPTIONS: readonly ArticleOption[] = Object.freeze([]);
const half = "col-12 col-md-6";

interface OptionRow extends ArticleOption {
  readonly indexText: string;
  readonly displayText: string;
}

const optionLabel = (o: ArticleOption): string => `${o.code} - ${o.description}`;
const percent = numberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const formatPercent = (value: number): string => `${percent.format(value)} %`;
const moneyText = (value: number | null): string => formatMoney(value ?? 0);

/** The arguments a window gave, whichever of the four it is. */
function orderArguments(args: FormOrdineDaClienteArgs | undefined): {
  copy?: number;
  pending?: number;
  order?: number;
} {
  if (!args) return {};
  if ("idOrdine" in args) return { order: args.idOrdine };
  return { copy: args.idOrdineCopy, pending: args.idOrdineDaConvalidare };
}

/** The order the form starts from: read once per opening, presented when it fails. */
function useOrderSource(
  kind: "insert" | "update" | "view",
  ids: ReturnType<typeof orderArguments>,
): Accessor<OrderFormValue | null> {
  const form = api.ordini_da_cliente_form;
  if (kind === "insert" && ids.pending !== undefined) {
    const id = ids.pending;
    const pending = useDirectCall(form.get_ordine_da_convalidare, () => [id] as [number]);
    return createMemo(() => {
      const data = pending();
      return data ? loadPending(data) : null;
    });
  }
  const stored = kind === "insert" ? ids.copy : ids.order;
  if (stored === undefined) {
    const empty = emptyOrder();
    return () => empty;
  }
  const record = useDirectCall(form.get_ordine_da_cliente, () => [stored] as [number]);
  return createMemo(() => {
    const view = record();
    return view ? loadOrder(view, kind === "insert") : null;
  });
}

function ArticlesGrid(props: {
  view: boolean;
  options: readonly ArticleOption[];
  commission: boolean;
}): JSX.Element {
  const rows = createMemo(() =>
    indexedRows<OptionRow>(
      props.options.map((o) => ({
        ...o,
        indexText: `${o.code} ${o.description}`,
        displayText: optionLabel(o),
      })),
    ),
  );
  const option = (id: number | null): ArticleOption | undefined =>
    id === null ? undefined : props.options.find((o) => o.article_id === id);
  const chosen = (row: OrderLine): boolean => row.id_articolo !== null;
  const disabledNumber =
    (
      field: "listino" | "sconto1" | "sconto2" | "sconto3" | "provvigione_agente",
      formatter: (v: number) => string,
    ) =>
    (cell: LineGridCell<OrderLine>): JSX.Element => (
      <Show
        when={chosen(cell.row())}
        fallback={
          <span
            class="d-flex align-items-center justify-content-end w-100"
            style={{ "padding-inline": "12px" }}
          >
            {formatter(cell.row()[field] ?? 0)}
          </span>
        }
      >
        {numberEditor<OrderLine>(field as never, { formatter })(cell)}
      </Show>
    );
  const percentColumn = (
    title: string,
    field: "sconto1" | "sconto2" | "sconto3" | "provvigione_agente",
  ): LineGridColumn<OrderLine> => ({
    title,
    text: (row) => formatPercent(row[field] ?? 0),
    exportData: (row) => row[field] ?? 0,
    exportKind: "number",
    align: "right",
    editor: disabledNumber(field, formatPercent),
  });
  const gift = (
    title: string,
    flag: "omaggio_con_rivalsa" | "omaggio_senza_rivalsa",
  ): LineGridColumn<OrderLine> => ({
    title,
    align: "center",
    text: (row) => (row[flag] !== 0 ? "Sì" : ""),
    exportData: (row) => row[flag] !== 0,
    exportKind: "boolean",
    editor: (cell) => (
      <InputCheckbox
        aria-label={title}
        labelHidden
        checked={cell.row()[flag] !== 0}
        disabled={props.view || !chosen(cell.row())}
        onValueChange={(on) => cell.update((row) => withGift(row, flag, on === true))}
      />
    ),
  });
  const columns: Readonly<Record<string, LineGridColumn<OrderLine>>> = {
    articolo: {
      title: "Articolo",
      text: (row) => {
        const o = option(row.id_articolo);
        return o ? optionLabel(o) : "";
      },
      editor: (cell) => (
        <InputSelectSearch<OptionRow, number>
          tableMode
          aria-label="Articolo"
          items={rows()}
          cols={[
            { key: "code", title: "Codice", width: "10rem" },
            { key: "description", title: "Descrizione", flex: 1 },
          ]}
          valueKey="article_id"
          displayValue="displayText"
          showHeader
          itemsMinWidth="40rem"
          value={cell.row().id_articolo}
          onValueChange={(id) => {
            const o = option(id);
            cell.update((row) =>
              o
                ? {
                    ...row,
                    id_articolo: id,
                    listino: o.taxable_list_price,
                    provvigione_agente: o.agent_commission,
                    sconto1: o.discount_1,
                    sconto2: o.discount_2,
                    sconto3: o.discount_3,
                  }
                : { ...row, id_articolo: id },
            );
            cell.focusNextLater();
          }}
        />
      ),
    },
    qta: {
      title: "QTA",
      align: "right",
      text: (row) => formatQuantity(row.qta ?? 0n),
      exportData: (row) => row.qta ?? 0n,
      exportKind: "quantity",
      editor: (cell) => (
        <InputQuantity
          tableMode
          aria-label="QTA"
          class="text-end"
          disabled={!chosen(cell.row())}
          value={cell.row().qta}
          onValueChange={(qta) => cell.update((row) => ({ ...row, qta: qta ?? 0n }))}
          onEnter={cell.focusNext}
        />
      ),
    },
    blister: {
      title: "Blister",
      align: "right",
      text: (row) => formatQuantity(option(row.id_articolo)?.pieces_per_blister ?? 0n),
      exportData: (row) => option(row.id_articolo)?.pieces_per_blister ?? 0n,
      exportKind: "quantity",
    },
    qta_totale: {
      title: "QTA totale",
      align: "right",
      text: (row) =>
        formatQuantity(totalPieces(row.qta, option(row.id_articolo)?.pieces_per_blister ?? null)),
      exportData: (row) => totalPieces(row.qta, option(row.id_articolo)?.pieces_per_blister ?? null),
      exportKind: "quantity",
    },
    listino: {
      title: "Listino",
      align: "right",
      text: (row) => moneyText(row.listino),
      exportData: (row) => row.listino ?? 0,
      exportKind: "money",
      editor: disabledNumber("listino", formatMoney),
    },
    sconto1: percentColumn("Sconto 1", "sconto1"),
    sconto2: percentColumn("Sconto 2", "sconto2"),
    sconto3: percentColumn("Sconto 3", "sconto3"),
    provvigione_agente: percentColumn("Provvigione agente", "provvigione_agente"),
    prezzo_unitario: {
      title: "Prezzo unitario",
      align: "right",
      text: (row) => moneyText(unitPrice(row)),
      exportData: (row) => unitPrice(row) ?? 0,
      exportKind: "money",
    },
    prezzo_totale: {
      title: "Prezzo totale",
      align: "right",
      text: (row) => moneyText(linePrice(row)),
      exportData: (row) => linePrice(row) ?? 0,
      exportKind: "money",
    },
    omaggio_con_rivalsa: gift("Omaggio con rivalsa", "omaggio_con_rivalsa"),
    omaggio_senza_rivalsa: gift("Omaggio senza rivalsa", "omaggio_senza_rivalsa"),
  };
  return (
    <LineGrid<OrderLine>
      path="articoli"
      view={props.view}
      columns={columns}
      columnsDisplayProps={[
        { key: "articolo", width: 1, minWidth: "10rem" },
        { key: "qta", width: "6rem" },
        { key: "blister", width: "5rem" },
        { key: "qta_totale", width: "6rem" },
        { key: "listino", width: "6rem" },
        { key: "sconto1", width: "6rem" },
        { key: "sconto2", width: "6rem" },
        { key: "sconto3", width: "6rem" },
        { key: "provvigione_agente", width: "8rem", hidden: !props.commission },
        { key: "prezzo_unitario", width: "6rem" },
        { key: "prezzo_totale", width: "6rem" },
        { key: "omaggio_con_rivalsa", width: "8rem" },
        { key: "omaggio_senza_rivalsa", width: "8rem" },
      ]}
      emptyRow={emptyLine}
      hasContent={lineHasContent}
      exportName="Articoli ordine da cliente"
      delete={{
        label: "Elimina articolo",
        title: "Elimina articolo",
        content: "Sei sicuro di voler eliminare questo articolo?",
      }}
    />
  );
}

function OrderDataTab(props: {
  view: boolean;
  kind: "insert" | "update" | "view";
  validating: boolean;
  customer: number | null;
  onCustomer: (id: number | null) => void;
  methods: Pairs;
  transports: Pairs;
  proposals: string;
}): JSX.Element {
  const statusItems = ORDER_STATUS_LABELS.map((label, index) => [index, label] as const);
  return (
    <PageSection>
      <Card>
        <div class="row">
          <div class="col-12">
            <CustomerSelect
              label="Cliente"
              field="id_cliente"
              required
              readonly={props.view || props.kind !== "insert" || props.validating}
              onValueChange={props.onCustomer}
            />
          </div>
          <div class="col-12">
            <CustomerSiteSelect
              label="Sede"
              field="id_sede"
              required
              readonly={props.view}
              customerId={props.customer}
            />
          </div>
          <div class="col-12">
            <CustomerAgentSelect
              label="Agente"
              field="id_agente"
              required
              readonly={props.view}
              customerId={props.customer}
            />
          </div>
          <div class={half}>
            <InputDate
              label="Data ordine"
              field="data_ordine"
              required
              readonly={props.view || props.validating}
            />
          </div>
          <div class={half}>
            <InputDate label="Data presunta consegna" field="data_presunta_consegna" readonly={props.view} />
          </div>
          <div class={half}>
            <InputSelect<number>
              label="Metodo di pagamento"
              field="id_metodo_di_pagamento"
              items={props.methods}
              itemMode="pair"
              required
              readonly={props.view}
            />
          </div>
          <div class={half}>
            <InputSelect<number>
              label="Porto"
              field="tipo_trasporto"
              items={props.transports}
              itemMode="pair"
              required
              readonly={props.view}
            />
          </div>
          <div class={half}>
            <InputNumber label="Sconto cassa" field="sconto_cassa" required readonly={props.view} />
          </div>
          <Show when={props.kind !== "insert"}>
            <div class={half}>
              <InputSelect<number>
                label="Stato"
                field="stato"
                items={statusItems}
                itemMode="pair"
                readonly={props.view}
              />
            </div>
          </Show>
          <div class="col-12">
            <InputTextArea label="Note" field="note" readonly={props.view} />
          </div>
          <Show when={props.proposals !== ""}>
            <div class="col-12">
              <InputTextArea label="Proposte commerciali" value={props.proposals} readonly />
            </div>
          </Show>
        </div>
      </Card>
    </PageSection>
  );
}

// One form serves the four windows; which one comes with the definition.
function FormOrdineDaClientePage(
  props: WindowPageProps<
    FormOrdineDaClienteArgs | undefined,
    { kind: "insert" | "update" | "view"; window: OrderFormWindow }
  >,
): JSX.Element {
  const kind = props.kind;
  const view = kind === "view";
  const ids = orderArguments(props.args);
  const validating = kind === "insert" && ids.pending !== undefined;
  const currentWindow = useCurrentWindow();
  const loaded = useOrderSource(kind, ids);
  // Defaults reload the form from its current value with their fields replaced.
  const [reloaded, setReloaded] = createSignal<OrderFormValue | null>(null);
  createComputed(on(loaded, () => setReloaded(null)));
  const source = () => reloaded() ?? loaded();
  const form = createFormDataHandler<OrderFormValue>(source);
  const [customer, setCustomer] = createSignal<number | null>(null);
  createComputed(on(loaded, (value) => setCustomer(value?.id_cliente ?? null)));
  const applyDefaults = (changes: Partial<OrderFormValue>): void => {
    const current = form.getValue();
    if (!current) return;
    const next = changedDefaults(current, changes);
    if (next) setReloaded(next);
  };

  const methods = usePairs(() => callDescriptor(api.clienti_form.get_metodi_di_pagamento));
  const transports = usePairs(() => callDescriptor(api.clienti_form.get_tipi_trasporto));
  const [vat] = useCachedServerQuery(() => callDescriptor(api.general.get_iva_corrente));

  // The customer's terms, read afresh for every customer: no event tells when they change.
  const infoCall = useConnectedCall(api.ordini_da_cliente_form.get_info_cliente);
  createEffect(
    on(customer, (id) => {
      const call = untrack(infoCall);
      if (kind !== "insert" || id === null || !call) return;
      call(id).then(
        (terms) => {
          if (customer() === id) applyDefaults(defaultsOf(terms));
        },
        (error: unknown) => presentRpcError(error),
      );
    }),
  );
  // A new order takes the customer's first agent, once per customer: the list read again (after any
  // change of the customers) leaves the agent the user chose.
  const agents = useCustomerAgentLookup(customer);
  let agentDefaultFor: number | null = null;
  createEffect(() => {
    if (kind !== "insert" || validating) return;
    const state = agents.state();
    const id = customer();
    if (state.status !== "ready" || id === null || id === agentDefaultFor) return;
    const first = state.value.items[0];
    if (!first || form.getValue() === null) return;
    agentDefaultFor = id;
    untrack(() => applyDefaults({ id_agente: first[0] }));
  });

  const orderArg = kind === "insert" ? ids.copy : ids.order;
  const optionsSource = useDependentLookup(
    customer,
    (id) => callDescriptor(api.ordini_da_cliente_form.get_articoli_cliente, id, toOption(orderArg)),
    (reply) => mapSeq(reply, optionOf),
    NO_OPTIONS,
  );
  const options = createMemo((): readonly ArticleOption[] => {
    const state = optionsSource.state();
    return state.status === "ready" ? state.value.items : NO_OPTIONS;
  });
  // The commission column shows while the lines' commissions differ from their articles', until the
  // user chooses.
  const [commissionChoice, setCommissionChoice] = createSignal<boolean | null>(null);
  const commission = createMemo(
    () => commissionChoice() ?? commissionsDiffer(form.getValueSignal()?.articoli ?? [], options()),
  );
  const [tab, setTab] = createSignal(0);

  const saveCall = useConnectedCall(
    kind === "insert"
      ? api.ordini_da_cliente_form.insert_ordine_da_cliente
      : api.ordini_da_cliente_form.update_ordine_da_cliente,
  );
  const save = async (): Promise<void> => {
    const rate = vat();
    if (!rate) return;
    if (!form.validate()) return notifySaveInvalid();
    const value = form.getValue();
    if (!value) return;
    const order = orderToWire(value, rate[0]);
    if (!order) return notifySaveInvalid();
    try {
      if (kind === "insert") {
        await api.ordini_da_cliente_form.insert_ordine_da_cliente(order, toOption(ids.pending));
      } else {
        await api.ordini_da_cliente_form.update_ordine_da_cliente(order);
      }
    } catch (error) {
      presentSaveError(error);
      return;
    }
    currentWindow?.close();
  };

  return (
    <Page {...(view ? {} : { fabOnSave: save, fabDisabled: saveCall() === null })}>
      <h1 class="visually-hidden">{TITLES[props.window]}</h1>
      <Form formDataHandler={form}>
        <PageSection>
          <TabBox>
            <Tabs tabs={["Dati ordine", "Articoli"]} selectedIndex={tab()} onChange={setTab} />
          </TabBox>
        </PageSection>
        <SlideView current={tab()}>
          {[
            () => (
              <OrderDataTab
                view={view}
                kind={kind}
                validating={validating}
                customer={customer()}
                onCustomer={(id) => {
                  setCustomer(id);
                  applyDefaults({ id_cliente: id, id_sede: null });
                }}
                methods={methods()}
                transports={transports()}
                proposals={source()?.proposte_commerciali ?? ""}
              />
            ),
            () => (
              <PageSection>
                <div class="d-flex justify-content-end">
                  <InputCheckbox
                    label="Provvigione agente"
                    checked={commission()}
                    onValueChange={(on) => setCommissionChoice(on === true)}
                  />
                </div>
                <ArticlesGrid view={view} options={options()} commission={commission()} />
              </PageSection>
            ),
          ]}
        </SlideView>
      </Form>
    </Page>
  );
}

function usePairs(read: () => ReturnType<typeof callDescriptor>): () => Pairs {
  const [data] = useCachedServerQuery(read);
  return createMemo((): Pairs => {
    const reply = data() as Parameters<typeof idLabelPairs>[0] | null;
    return reply ? idLabelPairs(reply) : [];
  });
}

const canRead = (p: PermissionTree): boolean => p.clienti.ordini.FORM_GET_DATA;

/** Inserting needs its flag; starting from another order also needs to read that order. */
const canInsertFrom = (p: PermissionTree, args: NewOrderArgs | undefined): boolean =>
  p.clienti.ordini.FORM_INSERT &&
  (args?.idOrdineCopy === undefined && args?.idOrdineDaConvalidare === undefined ? true : canRead(p));

export const NuovoOrdineDaCliente = defineAppWindow({
  title: TITLES.insert,
  guard: canInsertFrom,
  args: newOrderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "insert" as const, window: "insert" as OrderFormWindow },
});

export const ConvalidaOrdineDaCliente = defineAppWindow({
  title: TITLES.validate,
  guard: canInsertFrom,
  args: validationArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "insert" as const, window: "validate" as OrderFormWindow },
});

export const ModificaOrdineDaCliente = defineAppWindow({
  title: TITLES.update,
  guard: (p) => canRead(p) && p.clienti.ordini.FORM_UPDATE,
  args: orderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "update" as const, window: "update" as OrderFormWindow },
});

export const VisualizzaOrdineDaCliente = defineAppWindow({
  title: TITLES.view,
  guard: canRead,
  args: orderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "view" as const, window: "view" as OrderFormWindow },
});
