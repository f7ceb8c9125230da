import type { SupplierForm, SupplierFormView } from "../../tavix-api/types";
import { fromOption, mapSeq, toOption, wireText, type WireOption } from "../../tavix/wire";

/** A prize: a percentage back over a minimum amount within a period. */
export interface PrizeLine {
  id: number | null;
  start_date: number | null;
  end_date: number | null;
  minimum_amount: number;
  percentage: number;
}

export interface PaymentMethodLine {
  id: number | null;
  payment_method_id: number | null;
}

/** A contact person; the same row for suppliers and customers. */
export interface ContactLine {
  id: number | null;
  name: string;
  role: string;
  telephone: string;
  mobile: string;
  email: string;
}

export interface ArticleLine {
  id: number | null;
  article_id: number | null;
  supplier_code: string;
}

/** The supplier record with plain values, as the form edits it. */
export interface SupplierFormValue {
  id: number | null;
  business_name: string;
  vat_number: string;
  recipient_code: string;
  address: string;
  order_email: string;
  email: string;
  certified_email: string;
  telephone_1: string;
  telephone_2: string;
  website: string;
  iban: string;
  bank: string;
  municipality_id: number | null;
  excluded_from_spesometro: boolean;
  excluded_from_blacklist: boolean;
  reverse_charge: boolean;
  split_payment: boolean;
  prizes: PrizeLine[];
  payment_methods: PaymentMethodLine[];
  contacts: ContactLine[];
  articles: ArticleLine[];
}

const TEXTS = [
  "business_name",
  "vat_number",
  "recipient_code",
  "address",
  "order_email",
  "email",
  "certified_email",
  "telephone_1",
  "telephone_2",
  "website",
  "iban",
  "bank",
] as const;

/** The value of "Nuovo fornitore". */
export function emptySupplier(): SupplierFormValue {
  return {
    id: null,
    business_name: "",
    vat_number: "",
    recipient_code: "",
    address: "",
    order_email: "",
    email: "",
    certified_email: "",
    telephone_1: "",
    telephone_2: "",
    website: "",
    iban: "",
    bank: "",
    municipality_id: null,
    excluded_from_spesometro: false,
    excluded_from_blacklist: false,
    reverse_charge: false,
    split_payment: false,
    prizes: [],
    payment_methods: [],
    contacts: [],
    articles: [],
  };
}

type Text = Parameters<typeof wireText>[0];
type Optional = WireOption<number>;
/** The record as the server sent it, or as a test writes it. */
export type SupplierRecord = SupplierFormView | SupplierForm;

const idOf = (value: unknown): number | null => fromOption(value as Optional);

/** An empty prize row, as the grid's trailing row. */
export const emptyPrize = (): PrizeLine => ({
  id: null,
  start_date: null,
  end_date: null,
  minimum_amount: 0,
  percentage: 0,
});

export const emptyContact = (): ContactLine => ({
  id: null,
  name: "",
  role: "",
  telephone: "",
  mobile: "",
  email: "",
});

interface WirePrize {
  readonly id: unknown;
  readonly start_date: number;
  readonly end_date: number;
  readonly minimum_amount: number;
  readonly percentage: number;
}

interface WireContact {
  readonly id: unknown;
  readonly name: Text;
  readonly role: Text;
  readonly telephone: Text;
  readonly mobile: Text;
  readonly email: Text;
}

type Rows<T> = readonly T[] | { readonly length: number; get(index: number): T };

/** Wire prize rows to form rows; a date 0 is no date. */
export function loadPrizes(rows: Rows<WirePrize>): PrizeLine[] {
  return mapSeq(rows as readonly WirePrize[], (row) => ({
    id: idOf(row.id),
    start_date: row.start_date === 0 ? null : row.start_date,
    end_date: row.end_date === 0 ? null : row.end_date,
    minimum_amount: row.minimum_amount,
    percentage: row.percentage,
  }));
}

export function loadContacts(rows: Rows<WireContact>): ContactLine[] {
  return mapSeq(rows as readonly WireContact[], (row) => ({
    id: idOf(row.id),
    name: wireText(row.name),
    role: wireText(row.role),
    telephone: wireText(row.telephone),
    mobile: wireText(row.mobile),
    email: wireText(row.email),
  }));
}

/** Wire to form. */
export function loadSupplier(record: SupplierRecord): SupplierFormValue {
  const value = emptySupplier();
  for (const key of TEXTS) value[key] = wireText(record[key] as Text);
  return {
    ...value,
    id: idOf(record.id),
    municipality_id: record.municipality_id,
    excluded_from_spesometro: record.excluded_from_spesometro,
    excluded_from_blacklist: record.excluded_from_blacklist,
    reverse_charge: record.reverse_charge,
    split_payment: record.split_payment,
    prizes: loadPrizes(record.prizes as Rows<WirePrize>),
    payment_methods: mapSeq(record.payment_methods as SupplierForm["payment_methods"], (row) => ({
      id: idOf(row.id),
      payment_method_id: row.payment_method_id,
    })),
    contacts: loadContacts(record.contacts as Rows<WireContact>),
    articles: mapSeq(record.articles as SupplierForm["articles"], (row) => ({
      id: idOf(row.id),
      article_id: row.article_id,
      supplier_code: wireText(row.supplier_code as Text),
    })),
  };
}

/** A prize row on the wire, or null when it lacks a date. */
export function savePrize(row: PrizeLine): SupplierForm["prizes"][number] | null {
  if (row.start_date === null || row.end_date === null) return null;
  return {
    minimum_amount: row.minimum_amount,
    percentage: row.percentage,
    id: toOption(row.id),
    start_date: row.start_date,
    end_date: row.end_date,
  };
}

export function saveContact(row: ContactLine): SupplierForm["contacts"][number] {
  return {
    name: row.name,
    role: row.role,
    telephone: row.telephone,
    mobile: row.mobile,
    email: row.email,
    id: toOption(row.id),
  };
}

/**
 * Form to wire, or null when the record cannot be sent: no seat, a prize without both dates, a payment
 * row without its method or an article row without its article.
 */
export function saveSupplier(value: SupplierFormValue): SupplierForm | null {
  if (value.municipality_id === null) return null;
  const prizes = value.prizes.map(savePrize);
  if (prizes.some((row) => row === null)) return null;
  if (value.payment_methods.some((row) => row.payment_method_id === null)) return null;
  if (value.articles.some((row) => row.article_id === null)) return null;
  return {
    business_name: value.business_name,
    vat_number: value.vat_number,
    recipient_code: value.recipient_code,
    address: value.address,
    order_email: value.order_email,
    email: value.email,
    certified_email: value.certified_email,
    telephone_1: value.telephone_1,
    telephone_2: value.telephone_2,
    website: value.website,
    iban: value.iban,
    bank: value.bank,
    prizes: prizes as SupplierForm["prizes"],
    payment_methods: value.payment_methods.map((row) => ({
      id: toOption(row.id),
      payment_method_id: row.payment_method_id as number,
    })),
    contacts: value.contacts.map(saveContact),
    articles: value.articles.map((row) => ({
      supplier_code: row.supplier_code,
      id: toOption(row.id),
      article_id: row.article_id as number,
    })),
    id: toOption(value.id),
    municipality_id: value.municipality_id,
    excluded_from_spesometro: value.excluded_from_spesometro,
    excluded_from_blacklist: value.excluded_from_blacklist,
    reverse_charge: value.reverse_charge,
    split_payment: value.split_payment,
  };
}
