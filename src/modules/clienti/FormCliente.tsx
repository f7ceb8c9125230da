import { createMemo, createSignal, type JSX } from "solid-js";
import {
  Card,
  createFormDataHandler,
  Form,
  InputNumber,
  InputSelect,
  InputSelectSearch,
  InputText,
  Page,
  PageSection,
  SlideView,
  Tabs,
  useCurrentWindow,
} from "@vantrel/plinthkit";
import { ClassificationSelect, createClassificationHierarchy } from "../../classification";
import { idLabelPairs, useMunicipalitySelect } from "../../selects/applicationSelects";
import { indexedRows } from "../../selects/sharedSelect";
import { LineGrid } from "../../tables/line-grid/LineGrid";
import { textEditor } from "../../tables/line-grid/line-editors";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall, useDirectCall } from "../../tavix/directCall";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { wireText } from "../../tavix/wire";
import type { FormKind, WindowPageProps } from "../../windows/defineAppWindow";
import { defineFormWindows, type FormWindowProps } from "../../windows/defineFormWindows";
import { argument, noArguments, type WindowArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import styles from "../fornitori/partnerForm.module.css";
import { notifySaveInvalid, presentSaveError } from "../fornitori/FormFornitore";
import {
  ContactsGrid,
  moneyColumn,
  pairEditor,
  pairLabel,
  periodColumn,
  PickGrid,
  PrizesGrid,
  useTextsById,
  type Pairs,
} from "../fornitori/partnerGrids";
import type { ContactLine, PrizeLine } from "../fornitori/supplierFormValue";
import {
  emptyCustomer,
  hasAgent,
  loadCustomer,
  saveCustomer,
  type CustomerFormValue,
  type ListingLine,
  type PremioLine,
  type ReferenteLine,
  type SedeLine,
} from "./customerFormValue";
import { LISTING_CADENCE_LABELS } from "./listingCadence";
import { CategoriesTab } from "./CustomerCategories";

const customerArgs = { idCliente: argument.id };
export type FormClienteArgs = WindowArguments<typeof customerArgs>;

export const CUSTOMER_TABS = [
  "Anagrafica",
  "Condizioni economiche",
  "Premi",
  "Listing",
  "Referenti",
  "Agenti",
  "Sedi",
  "Categorie trattate",
] as const;
export const NO_AGENT_TEXT = "Inserire almeno un agente.";

const MAX_I32 = 2_147_483_647;
/** A customer's code is a whole number that fits the record's 32-bit signed field. */
export const validCustomerCode = (value: number | null): boolean =>
  value !== null && Number.isInteger(value) && value >= -MAX_I32 - 1 && value <= MAX_I32;

/** The record: empty for a new customer, read afresh for a change, through the cache for a view. */
function useCustomerRecord(kind: FormKind, id: number | undefined): () => CustomerFormValue | null {
  if (kind === "insert" || id === undefined) {
    const empty = emptyCustomer();
    return () => empty;
  }
  if (kind === "update") {
    const record = useDirectCall(api.clienti_form.get_data, () => [id] as [number]);
    return createMemo(() => {
      const view = record();
      return view ? loadCustomer(view) : null;
    });
  }
  const [record] = useCachedServerQuery(() => callDescriptor(api.clienti_form.get_data, id));
  return createMemo(() => {
    const view = record();
    return view ? loadCustomer(view) : null;
  });
}

function usePairs(read: () => ReturnType<typeof callDescriptor>): () => Pairs {
  const [data] = useCachedServerQuery(read);
  return createMemo((): Pairs => {
    const reply = data() as Parameters<typeof idLabelPairs>[0] | null;
    return reply ? idLabelPairs(reply) : [];
  });
}

const half = "col-12 col-lg-6";

function RegistryTab(props: { readonly: boolean }): JSX.Element {
  const MunicipalitySelect = useMunicipalitySelect();
  // Read at each opening: no event refreshes the two trees.
  const groups = useDirectCall(api.clienti_form.get_gruppi, () => [] as []);
  const classes = useDirectCall(api.clienti_form.get_classificazioni, () => [] as []);
  const groupTree = createClassificationHierarchy(groups);
  const classTree = createClassificationHierarchy(classes);
  const text = (label: string, field: keyof CustomerFormValue, required = false, cls = half) => (
    <div class={cls}>
      <InputText label={label} field={field} required={required} readonly={props.readonly} />
    </div>
  );
  return (
    <PageSection>
      <Card class={props.readonly ? styles.readonly : undefined}>
        <div class="row">
          {text("Ragione sociale", "ragione_sociale", true, "col-12")}
          {text("Partita IVA", "partita_iva", true)}
          {text("Codice SDI", "codice_sdi")}
          {text("Indirizzo", "indirizzo", true)}
          <div class={half}>
            {MunicipalitySelect({ label: "Sede", field: "sede", required: true, readonly: props.readonly })}
          </div>
          {text("E-Mail", "email")}
          {text("PEC", "pec")}
          {text("Telefono 1", "tel1")}
          {text("Telefono 2", "tel2")}
          {text("Sito web", "sito_web")}
          <div class={half}>
            <ClassificationSelect
              hierarchy={groupTree}
              label="Gruppo"
              field="gruppo"
              required
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputNumber
              label="Codice"
              field="codice"
              integer
              required
              validationFunction={validCustomerCode}
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <ClassificationSelect
              hierarchy={classTree}
              label="Classificazione"
              field="classificazione"
              required
              readonly={props.readonly}
            />
          </div>
        </div>
      </Card>
    </PageSection>
  );
}

interface MethodRow {
  readonly id: number;
  readonly label: string;
  readonly indexText: string;
}

const METHOD_COLUMNS = [{ key: "label", title: "Metodo", flex: 1 }] as const;

function TermsTab(props: { readonly: boolean; methods: Pairs; transports: Pairs }): JSX.Element {
  // Searched by the label.
  const methodRows = createMemo(() =>
    indexedRows(props.methods.map(([id, label]): MethodRow => ({ id, label, indexText: label }))),
  );
  return (
    <PageSection>
      <Card class={props.readonly ? styles.readonly : undefined}>
        <div class="row">
          <div class="col-12">
            <InputSelectSearch<MethodRow, number>
              label="Metodo di pagamento"
              field="id_metodo_di_pagamento"
              items={methodRows()}
              cols={METHOD_COLUMNS}
              valueKey="id"
              displayValue="label"
              showHeader
              itemsMinWidth="24rem"
              required
              readonly={props.readonly}
            />
          </div>
          <div class="col-12">
            <InputSelect<number>
              label="Porto"
              field="porto"
              items={props.transports}
              itemMode="pair"
              required
              readonly={props.readonly}
            />
          </div>
          <div class="col-12">
            <InputNumber label="Sconto cassa" field="sconto_cassa" required readonly={props.readonly} />
          </div>
        </div>
      </Card>
    </PageSection>
  );
}

// The shared grids edit rows of their own names; the customer form keeps its Italian ones.
const prizeConversion = {
  toValue: (lines: readonly PrizeLine[]): PremioLine[] =>
    lines.map((l) => ({
      id: l.id,
      data_inizio: l.start_date,
      data_fine: l.end_date,
      importo_minimo: l.minimum_amount,
      premio: l.percentage,
    })),
  fromValue: (value: unknown): PrizeLine[] | undefined =>
    Array.isArray(value)
      ? (value as PremioLine[]).map((r) => ({
          id: r.id,
          start_date: r.data_inizio,
          end_date: r.data_fine,
          minimum_amount: r.importo_minimo,
          percentage: r.premio,
        }))
      : undefined,
};

const contactConversion = {
  toValue: (lines: readonly ContactLine[]): ReferenteLine[] =>
    lines.map((l) => ({
      id: l.id,
      nome: l.name,
      ruolo: l.role,
      email: l.email,
      cellulare: l.mobile,
      telefono: l.telephone,
    })),
  fromValue: (value: unknown): ContactLine[] | undefined =>
    Array.isArray(value)
      ? (value as ReferenteLine[]).map((r) => ({
          id: r.id,
          name: r.nome,
          role: r.ruolo,
          email: r.email,
          mobile: r.cellulare,
          telephone: r.telefono,
        }))
      : undefined,
};

interface ListingRow {
  id: number | null;
  start_date: number | null;
  end_date: number | null;
  importo: number;
  cadenza_erogazione: number | null;
}

const CADENCES: Pairs = LISTING_CADENCE_LABELS.map((label, index) => [index, label] as const);

function ListingGrid(props: { view: boolean }): JSX.Element {
  return (
    <LineGrid<ListingRow>
      path="listing"
      view={props.view}
      columns={{
        periodo: periodColumn<ListingRow>(),
        importo: moneyColumn<ListingRow>("Importo", "importo"),
        cadenza_erogazione: {
          title: "Cadenza erogazione",
          text: (row) => pairLabel(CADENCES, row.cadenza_erogazione),
          editor: pairEditor<ListingRow>(
            () => CADENCES,
            (row) => row.cadenza_erogazione,
            (row, cadenza_erogazione) => ({ ...row, cadenza_erogazione }),
          ),
        },
      }}
      columnsDisplayProps={[
        { key: "periodo", width: 2, minWidth: "16rem" },
        { key: "importo", width: 1, minWidth: "8rem" },
        { key: "cadenza_erogazione", width: 1, minWidth: "8rem" },
      ]}
      emptyRow={() => ({ id: null, start_date: null, end_date: null, importo: 0, cadenza_erogazione: null })}
      hasContent={(row) =>
        row.start_date !== null ||
        row.end_date !== null ||
        row.importo !== 0 ||
        row.cadenza_erogazione !== null
      }
      exportName="Listing cliente"
      toValue={(lines): ListingLine[] =>
        lines.map((l) => ({
          id: l.id,
          data_inizio: l.start_date,
          data_fine: l.end_date,
          importo: l.importo,
          cadenza_erogazione: l.cadenza_erogazione,
        }))
      }
      fromValue={(value) =>
        Array.isArray(value)
          ? (value as ListingLine[]).map((r) => ({
              id: r.id,
              start_date: r.data_inizio,
              end_date: r.data_fine,
              importo: r.importo,
              cadenza_erogazione: r.cadenza_erogazione,
            }))
          : undefined
      }
      delete={{
        label: "Elimina listing",
        title: "Elimina listing",
        content: "Sei sicuro di voler eliminare questo listing?",
      }}
    />
  );
}

function AgentsGrid(props: { view: boolean; agents: () => Pairs }): JSX.Element {
  return (
    <PickGrid
      path="agenti"
      view={props.view}
      field="id_agente"
      column={{ key: "agente", title: "Agente" }}
      pairs={props.agents}
      exportName="Agenti cliente"
      delete={{
        label: "Rimuovi agente",
        title: "Rimuovi agente",
        content: "Sei sicuro di voler rimuovere questo agente?",
      }}
    />
  );
}

function SitesGrid(props: { view: boolean }): JSX.Element {
  const MunicipalitySelect = useMunicipalitySelect();
  const [comuni] = useCachedServerQuery(() => callDescriptor(api.general.get_comuni));
  const names = useTextsById(comuni, (row) => [row[0], `${wireText(row[1])} (${wireText(row[2])})`] as const);
  const text = (
    title: string,
    field: "descrizione" | "cap" | "indirizzo" | "iban" | "banca" | "abi" | "cad",
  ) => ({
    title,
    text: (row: SedeLine) => row[field],
    editor: textEditor<SedeLine>(field),
  });
  return (
    <LineGrid<SedeLine>
      path="sedi"
      view={props.view}
      columns={{
        descrizione: text("Descrizione", "descrizione"),
        comune: {
          title: "Comune",
          text: (row) => (row.comune === null ? "" : (names().get(row.comune) ?? "")),
          editor: (cell) =>
            MunicipalitySelect({
              tableMode: true,
              "aria-label": cell.label,
              get value() {
                return cell.row().comune;
              },
              onValueChange: (comune) => {
                cell.update((row) => ({ ...row, comune }));
                cell.focusNextLater();
              },
            }),
        },
        cap: text("CAP", "cap"),
        indirizzo: text("Indirizzo", "indirizzo"),
        iban: text("IBAN", "iban"),
        banca: text("Banca", "banca"),
        abi: text("ABI", "abi"),
        cad: text("CAD", "cad"),
        codice: {
          title: "Codice",
          text: (row) => (row.codice === null ? "" : String(row.codice)),
          exportData: (row) => row.codice,
          exportKind: "number",
          align: "right",
          // A cleared code is no code (the row is then left out of the save).
          editor: (cell) => (
            <InputNumber
              tableMode
              integer
              aria-label={cell.label}
              value={cell.row().codice}
              onValueChange={(codice) => cell.update((row) => ({ ...row, codice: codice ?? null }))}
              onEnter={cell.focusNext}
            />
          ),
        },
      }}
      columnsDisplayProps={[
        // Within the card at 1280 px, the delete column included; an IBAN's 27 characters show whole.
        { key: "descrizione", width: 1, minWidth: "8rem" },
        { key: "comune", width: 1, minWidth: "8.5rem" },
        { key: "cap", width: "4.5rem" },
        { key: "indirizzo", width: 2, minWidth: "9rem" },
        { key: "iban", width: "17.5rem" },
        { key: "banca", width: 1, minWidth: "7rem" },
        { key: "abi", width: "4.5rem" },
        { key: "cad", width: "4.5rem" },
        { key: "codice", width: "5.5rem" },
      ]}
      emptyRow={() => ({
        id: null,
        descrizione: "",
        comune: null,
        cap: "",
        indirizzo: "",
        iban: "",
        banca: "",
        abi: "",
        cad: "",
        codice: null,
      })}
      hasContent={(row) =>
        row.comune !== null ||
        row.codice !== null ||
        [row.descrizione, row.cap, row.indirizzo, row.iban, row.banca, row.abi, row.cad].some((t) => t !== "")
      }
      exportName="Sedi cliente"
      delete={{
        label: "Elimina sede",
        title: "Elimina sede",
        content: "Sei sicuro di voler eliminare questa sede?",
      }}
    />
  );
}

// One form serves the three windows; its kind comes with the definition.
function FormClientePage(props: WindowPageProps<FormClienteArgs | undefined, FormWindowProps>): JSX.Element {
  const kind = props.kind;
  const view = kind === "view";
  const currentWindow = useCurrentWindow();
  const record = useCustomerRecord(kind, props.args?.idCliente);
  const form = createFormDataHandler<CustomerFormValue>(record);
  const methods = usePairs(() => callDescriptor(api.clienti_form.get_metodi_di_pagamento));
  const transports = usePairs(() => callDescriptor(api.clienti_form.get_tipi_trasporto));
  const agents = usePairs(() => callDescriptor(api.general.get_agenti));
  const [tab, setTab] = createSignal(0);

  const saveCall = useConnectedCall(
    kind === "update" ? api.clienti_form.save_update : api.clienti_form.save_insert,
  );
  const save = async (): Promise<void> => {
    const call = saveCall();
    if (!call) return;
    if (!form.validate()) return notifySaveInvalid();
    const value = form.getValue();
    if (!value) return;
    if (!hasAgent(value)) return notifySaveInvalid(NO_AGENT_TEXT);
    const args = saveCustomer(value);
    if (!args) return;
    try {
      await call(...args);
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
            <Tabs tabs={[...CUSTOMER_TABS]} selectedIndex={tab()} onChange={setTab} />
          </TabBox>
        </PageSection>
        <SlideView current={tab()}>
          {[
            () => <RegistryTab readonly={view} />,
            () => <TermsTab readonly={view} methods={methods()} transports={transports()} />,
            () => (
              <PageSection>
                <PrizesGrid
                  path="premi"
                  view={view}
                  exportName="Premi cliente"
                  conversion={prizeConversion}
                />
              </PageSection>
            ),
            () => (
              <PageSection>
                <ListingGrid view={view} />
              </PageSection>
            ),
            () => (
              <PageSection>
                <ContactsGrid
                  path="referenti"
                  view={view}
                  exportName="Referenti cliente"
                  conversion={contactConversion}
                />
              </PageSection>
            ),
            () => (
              <PageSection>
                <AgentsGrid view={view} agents={agents} />
              </PageSection>
            ),
            () => (
              <PageSection>
                <SitesGrid view={view} />
              </PageSection>
            ),
            () => <CategoriesTab view={view} record={record} />,
          ]}
        </SlideView>
      </Form>
    </Page>
  );
}

const windows = defineFormWindows({
  titles: { insert: "Nuovo cliente", update: "Modifica cliente", view: "Visualizza cliente" },
  page: FormClientePage,
  insertArgs: noArguments,
  storedArgs: customerArgs,
  canInsert: (p) => p.clienti.FORM_INSERT,
  canRead: (p) => p.clienti.FORM_GET_DATA,
  canUpdate: (p) => p.clienti.FORM_UPDATE,
});

export const NuovoCliente = windows.insert;
export const ModificaCliente = windows.update;
export const VisualizzaCliente = windows.view;
