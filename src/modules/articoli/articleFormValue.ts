import type { SequenceView } from "@vantrel/flatweave";
import type { ArticleBomView, ArticleForm, ArticleFormView } from "../../tavix-api/types";
import { fromOption, mapSeq, toOption, wireText, type WireOption } from "../../tavix/wire";

/** One line of a bill of materials as the form edits it; −1 is an unknown unit. */
export interface BillLine {
  id: number | null;
  id_articolo: number | null;
  id_unita_di_misura: number;
  qta: bigint;
}

/** One bill of materials as the form edits it. */
export interface Bill {
  id: number | null;
  descrizione: string;
  articoli: BillLine[];
}

/** 0 none, 1 by sample, 2 final. */
export type QualityControlType = 0 | 1 | 2;

/** The article record with the form's field names. */
export interface ArticleFormValue {
  id: number | null;
  codice: string;
  codice_ean: string;
  descrizione: string;
  descrizione_estesa: string;
  note: string;
  nome_commerciale: string;
  /** JSON text of [name, reference values] pairs. */
  parametri_controllo_qualita: string;
  image: string;
  distinte_base: Bill[];
  scorta_minima: bigint;
  qta_minima_ordinabile: bigint;
  qta_target: bigint;
  altezza: bigint;
  larghezza: bigint;
  profondita: bigint;
  peso_netto_blister: bigint;
  peso_lordo_blister: bigint;
  formato_flacone: bigint;
  colli_per_bancale: bigint;
  pezzi_per_blister: bigint;
  listino_imponibile: number;
  prezzo_minimo_di_vendita_imponibile: number;
  prezzo_cessione_minimo_di_vendita_imponibile: number;
  prezzo_cessione_minimo_di_vendita_promo_imponibile: number;
  id_categoria_articolo: number | null;
  id_linea_articolo: number | null;
  id_fornitore_ordini: number | null;
  unita_di_misura: number;
  /** Null stops the save. */
  classificazione: number | null;
  id_categoria: number;
  id_sottocategoria: number;
  giorni_di_riordino: number;
  tipo_controllo_qualita: number;
  private_label: boolean;
  distinte_nascoste_in_produzione: boolean;
  prodotto_destinato_alla_vendita: boolean;
}

/** The value of "Nuovo articolo". */
export function emptyArticle(): ArticleFormValue {
  return {
    id: null,
    codice: "",
    codice_ean: "",
    descrizione: "",
    descrizione_estesa: "",
    note: "",
    nome_commerciale: "",
    parametri_controllo_qualita: "[]",
    image: "",
    distinte_base: [],
    scorta_minima: 0n,
    qta_minima_ordinabile: 0n,
    qta_target: 0n,
    altezza: 0n,
    larghezza: 0n,
    profondita: 0n,
    peso_netto_blister: 0n,
    peso_lordo_blister: 0n,
    formato_flacone: 0n,
    colli_per_bancale: 0n,
    pezzi_per_blister: 0n,
    listino_imponibile: 0,
    prezzo_minimo_di_vendita_imponibile: 0,
    prezzo_cessione_minimo_di_vendita_imponibile: 0,
    prezzo_cessione_minimo_di_vendita_promo_imponibile: 0,
    id_categoria_articolo: null,
    id_linea_articolo: null,
    id_fornitore_ordini: null,
    unita_di_misura: 0,
    classificazione: null,
    id_categoria: 0,
    id_sottocategoria: 0,
    giorni_di_riordino: 0,
    tipo_controllo_qualita: 0,
    private_label: false,
    distinte_nascoste_in_produzione: false,
    prodotto_destinato_alla_vendita: false,
  };
}

type Text = Parameters<typeof wireText>[0];
type Optional = WireOption<number>;

/** The record as the server sent it, or as a test writes it. */
export type ArticleRecord = ArticleFormView | ArticleForm;

function loadBills(bills: SequenceView<ArticleBomView> | ArticleForm["bills_of_materials"]): Bill[] {
  return mapSeq(bills as unknown as readonly ArticleBomView[], (bill) => ({
    id: fromOption(bill.id as Optional),
    descrizione: wireText(bill.description as Text),
    articoli: mapSeq(bill.ingredients, (line) => ({
      id: fromOption(line.id as Optional),
      id_articolo: line.article_id,
      id_unita_di_misura: line.unit_of_measure_id,
      qta: line.quantity,
    })),
  }));
}

/** Wire to form. */
export function loadArticle(record: ArticleRecord): ArticleFormValue {
  const text = (value: Text): string => wireText(value);
  return {
    id: fromOption(record.id as Optional),
    codice: text(record.code),
    codice_ean: text(record.ean_code),
    descrizione: text(record.description),
    descrizione_estesa: text(record.extended_description),
    note: text(record.notes),
    nome_commerciale: text(record.commercial_name),
    parametri_controllo_qualita: text(record.quality_control_parameters),
    image: text(record.image),
    distinte_base: loadBills(record.bills_of_materials),
    scorta_minima: record.minimum_stock,
    qta_minima_ordinabile: record.minimum_order_quantity,
    qta_target: record.target_quantity,
    altezza: record.height,
    larghezza: record.width,
    profondita: record.depth,
    peso_netto_blister: record.blister_net_weight,
    peso_lordo_blister: record.blister_gross_weight,
    formato_flacone: record.bottle_size,
    colli_per_bancale: record.packages_per_pallet,
    pezzi_per_blister: record.pieces_per_blister,
    listino_imponibile: record.taxable_list_price,
    prezzo_minimo_di_vendita_imponibile: record.minimum_taxable_sale_price,
    prezzo_cessione_minimo_di_vendita_imponibile: record.minimum_taxable_transfer_price,
    prezzo_cessione_minimo_di_vendita_promo_imponibile: record.minimum_promotional_taxable_transfer_price,
    id_categoria_articolo: fromOption(record.article_category_id as Optional),
    id_linea_articolo: fromOption(record.article_line_id as Optional),
    id_fornitore_ordini: fromOption(record.ordering_supplier_id as Optional),
    unita_di_misura: record.unit_of_measure_id,
    classificazione: record.classification_id,
    id_categoria: record.commercial_category_id,
    id_sottocategoria: record.commercial_subcategory_id,
    giorni_di_riordino: record.reorder_days,
    tipo_controllo_qualita: record.quality_control_type,
    private_label: record.private_label,
    distinte_nascoste_in_produzione: record.hidden_boms_in_production,
    prodotto_destinato_alla_vendita: record.intended_for_sale,
  };
}

/**
 * Form to wire. Lines without an article are dropped. The classification must be chosen (the save
 * stops before calling this when it is null). A field the user emptied arrives as null and goes on as
 * it is, so that the encoder refuses it before anything is sent.
 */
export function saveArticle(value: ArticleFormValue): ArticleForm {
  return {
    code: value.codice,
    ean_code: value.codice_ean,
    description: value.descrizione,
    extended_description: value.descrizione_estesa,
    notes: value.note,
    commercial_name: value.nome_commerciale,
    quality_control_parameters: value.parametri_controllo_qualita,
    image: value.image,
    bills_of_materials: value.distinte_base.map((bill) => ({
      id: toOption(bill.id),
      description: bill.descrizione,
      ingredients: bill.articoli
        .filter((line) => line.id_articolo !== null)
        .map((line) => ({
          id: toOption(line.id),
          article_id: line.id_articolo as number,
          unit_of_measure_id: line.id_unita_di_misura,
          quantity: line.qta,
        })),
    })),
    minimum_stock: value.scorta_minima,
    minimum_order_quantity: value.qta_minima_ordinabile,
    target_quantity: value.qta_target,
    height: value.altezza,
    width: value.larghezza,
    depth: value.profondita,
    blister_net_weight: value.peso_netto_blister,
    blister_gross_weight: value.peso_lordo_blister,
    bottle_size: value.formato_flacone,
    packages_per_pallet: value.colli_per_bancale,
    pieces_per_blister: value.pezzi_per_blister,
    taxable_list_price: value.listino_imponibile,
    minimum_taxable_sale_price: value.prezzo_minimo_di_vendita_imponibile,
    minimum_taxable_transfer_price: value.prezzo_cessione_minimo_di_vendita_imponibile,
    minimum_promotional_taxable_transfer_price: value.prezzo_cessione_minimo_di_vendita_promo_imponibile,
    id: toOption(value.id),
    article_category_id: toOption(value.id_categoria_articolo),
    article_line_id: toOption(value.id_linea_articolo),
    ordering_supplier_id: toOption(value.id_fornitore_ordini),
    unit_of_measure_id: value.unita_di_misura,
    classification_id: value.classificazione as number,
    commercial_category_id: value.id_categoria,
    commercial_subcategory_id: value.id_sottocategoria,
    reorder_days: value.giorni_di_riordino,
    quality_control_type: value.tipo_controllo_qualita,
    private_label: value.private_label,
    hidden_boms_in_production: value.distinte_nascoste_in_produzione,
    intended_for_sale: value.prodotto_destinato_alla_vendita,
  };
}
