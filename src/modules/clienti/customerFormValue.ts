import type {
  CustomerForm,
  CustomerFormData,
  CustomerFormDataView,
  CustomerSubcategoryDiscount,
} from "../../tavix-api/types";
import { fromOption, mapSeq, toOption, wireText, type WireOption } from "../../tavix/wire";

export interface PremioLine {
  id: number | null;
  data_inizio: number | null;
  data_fine: number | null;
  importo_minimo: number;
  premio: number;
}

export interface ListingLine {
  id: number | null;
  data_inizio: number | null;
  data_fine: number | null;
  importo: number;
  cadenza_erogazione: number | null;
}

export interface ReferenteLine {
  id: number | null;
  nome: string;
  ruolo: string;
  email: string;
  cellulare: string;
  telefono: string;
}

export interface AgenteLine {
  id: number | null;
  id_agente: number | null;
}

export interface SedeLine {
  id: number | null;
  descrizione: string;
  comune: number | null;
  cap: string;
  indirizzo: string;
  iban: string;
  banca: string;
  abi: string;
  cad: string;
  codice: number | null;
}

/** [subcategory id, discount 1, discount 2, discount 3, agent commission] of an enabled subcategory. */
export type CategoryEntry = [number, number, number, number, number];

/** The customer record with the form's field names; discounts and transport expenses as loaded. */
export interface CustomerFormValue {
  id: number | null;
  ragione_sociale: string;
  partita_iva: string;
  codice_sdi: string;
  indirizzo: string;
  sede: number | null;
  email: string;
  pec: string;
  tel1: string;
  tel2: string;
  sito_web: string;
  gruppo: number | null;
  classificazione: number | null;
  codice: number | null;
  id_metodo_di_pagamento: number | null;
  porto: number | null;
  sconto_cassa: number;
  premi: PremioLine[];
  listing: ListingLine[];
  referenti: ReferenteLine[];
  agenti: AgenteLine[];
  sedi: SedeLine[];
  scontistiche: CustomerForm["discounts"];
  spese_di_trasporto: CustomerForm["transport_expenses"];
  categorie_trattate: CategoryEntry[];
}

/** The value of "Nuovo cliente". */
export function emptyCustomer(): CustomerFormValue {
  return {
    id: null,
    ragione_sociale: "",
    partita_iva: "",
    codice_sdi: "",
    indirizzo: "",
    sede: null,
    email: "",
    pec: "",
    tel1: "",
    tel2: "",
    sito_web: "",
    gruppo: null,
    classificazione: null,
    codice: null,
    id_metodo_di_pagamento: null,
    porto: null,
    sconto_cassa: 0,
    premi: [],
    listing: [],
    referenti: [],
    agenti: [],
    sedi: [],
    scontistiche: [],
    spese_di_trasporto: [],
    categorie_trattate: [],
  };
}

type Text = Parameters<typeof wireText>[0];
type Optional = WireOption<number>;
/** The record as the server sent it, or as a test writes it. */
export type CustomerRecord = CustomerFormDataView | CustomerFormData;

const idOf = (value: unknown): number | null => fromOption(value as Optional);
const dateOf = (value: number): number | null => (value === 0 ? null : value);
const text = (value: unknown): string => wireText(value as Text);
type Wire = CustomerForm;

/** Wire to form. */
export function loadCustomer(record: CustomerRecord): CustomerFormValue {
  const c = record.customer as unknown as Wire;
  return {
    id: idOf(c.id),
    ragione_sociale: text(c.business_name),
    partita_iva: text(c.vat_number),
    codice_sdi: text(c.recipient_code),
    indirizzo: text(c.address),
    sede: c.municipality_id,
    email: text(c.email),
    pec: text(c.certified_email),
    tel1: text(c.telephone_1),
    tel2: text(c.telephone_2),
    sito_web: text(c.website),
    gruppo: c.group_id,
    classificazione: c.classification_id,
    codice: c.code,
    id_metodo_di_pagamento: c.payment_method_id,
    porto: c.transport_type_id,
    sconto_cassa: c.cash_discount,
    premi: mapSeq(c.prizes, (row) => ({
      id: idOf(row.id),
      data_inizio: dateOf(row.start_date),
      data_fine: dateOf(row.end_date),
      importo_minimo: row.minimum_amount,
      premio: row.percentage,
    })),
    listing: mapSeq(c.listings, (row) => ({
      id: idOf(row.id),
      data_inizio: dateOf(row.start_date),
      data_fine: dateOf(row.end_date),
      importo: row.amount,
      cadenza_erogazione: row.payment_frequency,
    })),
    referenti: mapSeq(c.contacts, (row) => ({
      id: idOf(row.id),
      nome: text(row.name),
      ruolo: text(row.role),
      email: text(row.email),
      cellulare: text(row.mobile),
      telefono: text(row.telephone),
    })),
    agenti: mapSeq(c.agents, (row) => ({ id: idOf(row.id), id_agente: row.agent_id })),
    sedi: mapSeq(c.locations, (row) => ({
      id: idOf(row.id),
      descrizione: text(row.description),
      comune: row.municipality_id,
      cap: text(row.postal_code),
      indirizzo: text(row.address),
      iban: text(row.iban),
      banca: text(row.bank),
      abi: text(row.abi),
      cad: text(row.cad),
      codice: row.code,
    })),
    // Sent back as they came: plain records, so that a save writes the same values.
    scontistiche: mapSeq(c.discounts, (row) => ({
      discount_1: row.discount_1,
      discount_2: row.discount_2,
      discount_3: row.discount_3,
      id: toOption(idOf(row.id)),
      start_date: row.start_date,
      end_date: row.end_date,
    })),
    spese_di_trasporto: mapSeq(c.transport_expenses, (row) => ({
      id: toOption(idOf(row.id)),
      start_date: row.start_date,
      end_date: row.end_date,
      transport_type_id: row.transport_type_id,
    })),
    categorie_trattate: mapSeq(
      record.subcategory_discounts as readonly CustomerSubcategoryDiscount[],
      (row): CategoryEntry => [
        row.subcategory_id,
        row.discount_1,
        row.discount_2,
        row.discount_3,
        row.agent_commission,
      ],
    ),
  };
}

/** The two arguments of a save. */
export type CustomerSave = readonly [CustomerForm, readonly CustomerSubcategoryDiscount[]];

/**
 * Form to wire, or null while a required choice is missing (validation has already refused it).
 * Incomplete rows are left out: prizes and listings without both dates (or a cadence), sites without a
 * municipality or a code, agent rows without an agent.
 */
export function saveCustomer(value: CustomerFormValue): CustomerSave | null {
  const { sede, classificazione, codice, gruppo, id_metodo_di_pagamento, porto } = value;
  if (
    sede === null ||
    classificazione === null ||
    codice === null ||
    gruppo === null ||
    id_metodo_di_pagamento === null ||
    porto === null
  )
    return null;
  const customer: CustomerForm = {
    business_name: value.ragione_sociale,
    vat_number: value.partita_iva,
    recipient_code: value.codice_sdi,
    address: value.indirizzo,
    email: value.email,
    certified_email: value.pec,
    telephone_1: value.tel1,
    telephone_2: value.tel2,
    website: value.sito_web,
    prizes: value.premi.flatMap((row) =>
      row.data_inizio === null || row.data_fine === null
        ? []
        : [
            {
              minimum_amount: row.importo_minimo,
              percentage: row.premio,
              id: toOption(row.id),
              start_date: row.data_inizio,
              end_date: row.data_fine,
            },
          ],
    ),
    discounts: value.scontistiche,
    transport_expenses: value.spese_di_trasporto,
    locations: value.sedi.flatMap((row) =>
      row.comune === null || row.codice === null
        ? []
        : [
            {
              description: row.descrizione,
              postal_code: row.cap,
              address: row.indirizzo,
              iban: row.iban,
              bank: row.banca,
              abi: row.abi,
              cad: row.cad,
              id: toOption(row.id),
              municipality_id: row.comune,
              code: row.codice,
            },
          ],
    ),
    listings: value.listing.flatMap((row) =>
      row.data_inizio === null || row.data_fine === null || row.cadenza_erogazione === null
        ? []
        : [
            {
              amount: row.importo,
              id: toOption(row.id),
              start_date: row.data_inizio,
              end_date: row.data_fine,
              payment_frequency: row.cadenza_erogazione,
            },
          ],
    ),
    contacts: value.referenti.map((row) => ({
      name: row.nome,
      role: row.ruolo,
      telephone: row.telefono,
      mobile: row.cellulare,
      email: row.email,
      id: toOption(row.id),
    })),
    agents: value.agenti.flatMap((row) =>
      row.id_agente === null ? [] : [{ id: toOption(row.id), agent_id: row.id_agente }],
    ),
    id: toOption(value.id),
    municipality_id: sede,
    group_id: gruppo,
    classification_id: classificazione,
    code: codice,
    payment_method_id: id_metodo_di_pagamento,
    transport_type_id: porto,
    cash_discount: value.sconto_cassa,
  };
  const discounts = value.categorie_trattate.map(
    ([subcategory_id, discount_1, discount_2, discount_3, agent_commission]) => ({
      discount_1,
      discount_2,
      discount_3,
      agent_commission,
      subcategory_id,
    }),
  );
  return [customer, discounts];
}

/** Whether any agent row names an agent: a customer needs one. */
export const hasAgent = (value: CustomerFormValue): boolean =>
  value.agenti.some((row) => row.id_agente !== null);
