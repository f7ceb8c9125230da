import { createComputed, createMemo, createSignal, type JSX } from "solid-js";
import {
  Card,
  PageSection,
  InputCheckbox,
  InputImage,
  InputNumber,
  InputSelect,
  InputText,
  InputTextArea,
  useFormDataHandler,
  type FormField,
} from "@vantrel/plinthkit";
import { ClassificationSelect, type ClassificationHierarchy } from "../../classification";
import { InputQuantity } from "../../inputs/InputQuantity";
import { formatMoney } from "../../numbers/number-format";
import { LineGrid } from "../../tables/line-grid/LineGrid";
import { textEditor } from "../../tables/line-grid/line-editors";
import type { FormKind } from "../../windows/defineAppWindow";
import type { ArticleFormValue } from "./articleFormValue";
import { maximumDiscount, parseQualityPairs, qualityPairsText, vatFactor } from "./articleFormLogic";

/**
 * A record's 0 is "not chosen" for the unit and the commercial category and subcategory: their selects
 * show it as empty (which validates) and give 0 back, so that the server judges it.
 */
function zeroAsNone(path: keyof ArticleFormValue): FormField {
  const form = useFormDataHandler()();
  if (!form) throw new Error("The article form's selects require an enclosing Form.");
  const field = form.field(path);
  return {
    path: field.path,
    register: (validate, read, write, ...rest) =>
      field.register(
        validate,
        () => read() ?? 0,
        (value) => write(value === 0 ? null : value),
        ...rest,
      ),
  };
}

/** Select items as [value, label] pairs. */
export type Pairs<V = number> = readonly (readonly [V, string])[];

const half = "col-12 col-lg-6";

/** Tab "Dati": the registry data of the article. */
export function DataTab(props: {
  readonly: boolean;
  units: Pairs;
  categories: Pairs;
  lines: Pairs;
  suppliers: Pairs;
  hierarchy: ClassificationHierarchy;
}): JSX.Element {
  return (
    <PageSection>
      <Card>
        <div class="row">
          <div class={half}>
            <InputSelect<number>
              label="Unità di misura"
              field={zeroAsNone("unita_di_misura")}
              items={props.units}
              itemMode="pair"
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputText label="Codice" field="codice" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputText label="Codice EAN" field="codice_ean" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputText label="Descrizione" field="descrizione" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputTextArea
              label="Descrizione estesa"
              field="descrizione_estesa"
              rows={4}
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputTextArea label="Note" field="note" rows={4} readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputQuantity label="Scorta minima" field="scorta_minima" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputNumber
              label="Giorni di riordino"
              field="giorni_di_riordino"
              integer
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputQuantity
              label="QTA minima ordinabile"
              field="qta_minima_ordinabile"
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputQuantity label="QTA target" field="qta_target" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputSelect<number | null>
              label="Categoria"
              field="id_categoria_articolo"
              renderSelectedText={(selected) => selected?.[0] ?? "(Nessuna)"}
              items={[[null, "(Nessuna)"], ...props.categories]}
              itemMode="pair"
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputSelect<number | null>
              label="Linea"
              field="id_linea_articolo"
              renderSelectedText={(selected) => selected?.[0] ?? "(Nessuna)"}
              items={[[null, "(Nessuna)"], ...props.lines]}
              itemMode="pair"
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <ClassificationSelect
              hierarchy={props.hierarchy}
              field="classificazione"
              readonly={props.readonly}
            />
          </div>
          <div class={half}>
            <InputSelect<number | null>
              label="Fornitore predefinito"
              field="id_fornitore_ordini"
              renderSelectedText={(selected) => selected?.[0] ?? "(Nessuno)"}
              items={[[null, "(Nessuno)"], ...props.suppliers]}
              itemMode="pair"
              readonly={props.readonly}
            />
          </div>
        </div>
        <div class="row mt-2">
          <div class="col-12 col-lg-4">
            <InputCheckbox label="Private label" field="private_label" readOnly={props.readonly} />
          </div>
          <div class="col-12 col-lg-4 d-flex justify-content-lg-center">
            <InputCheckbox
              label="Distinte nascoste in produzione"
              field="distinte_nascoste_in_produzione"
              readOnly={props.readonly}
            />
          </div>
          <div class="col-12 col-lg-4 d-flex justify-content-lg-end">
            <InputCheckbox
              label="Prodotto destinato alla vendita"
              field="prodotto_destinato_alla_vendita"
              readOnly={props.readonly}
            />
          </div>
        </div>
      </Card>
    </PageSection>
  );
}

/** Tab "Imballaggi": the packaging sizes. */
export function PackagingTab(props: { readonly: boolean }): JSX.Element {
  const cell = (label: string, field: keyof ArticleFormValue, width: string): JSX.Element => (
    <div class={`col-12 ${width}`}>
      <InputQuantity label={label} field={field} readonly={props.readonly} />
    </div>
  );
  return (
    <PageSection>
      <Card>
        <div class="row">
          {cell("Formato flacone", "formato_flacone", "col-md-6")}
          {cell("Pezzi per blister", "pezzi_per_blister", "col-md-6")}
          {cell("Peso netto blister", "peso_netto_blister", "col-md-6")}
          {cell("Peso lordo blister", "peso_lordo_blister", "col-md-6")}
          {cell("Altezza", "altezza", "col-md-4")}
          {cell("Larghezza", "larghezza", "col-md-4")}
          {cell("Profondità", "profondita", "col-md-4")}
          {cell("Colli per bancale", "colli_per_bancale", "col-md-12")}
        </div>
      </Card>
    </PageSection>
  );
}

type PriceField =
  | "listino_imponibile"
  | "prezzo_minimo_di_vendita_imponibile"
  | "prezzo_cessione_minimo_di_vendita_imponibile"
  | "prezzo_cessione_minimo_di_vendita_promo_imponibile";

/** Tab "Prezzi": the taxable prices, their VAT-inclusive forms and the largest discount. */
export function PricesTab(props: {
  readonly: boolean;
  record: () => ArticleFormValue | null;
  vatRate: number | null;
}): JSX.Element {
  const [prices, setPrices] = createSignal<Record<PriceField, number>>({
    listino_imponibile: 0,
    prezzo_minimo_di_vendita_imponibile: 0,
    prezzo_cessione_minimo_di_vendita_imponibile: 0,
    prezzo_cessione_minimo_di_vendita_promo_imponibile: 0,
  });
  createComputed(() => {
    const record = props.record();
    setPrices({
      listino_imponibile: record?.listino_imponibile ?? 0,
      prezzo_minimo_di_vendita_imponibile: record?.prezzo_minimo_di_vendita_imponibile ?? 0,
      prezzo_cessione_minimo_di_vendita_imponibile: record?.prezzo_cessione_minimo_di_vendita_imponibile ?? 0,
      prezzo_cessione_minimo_di_vendita_promo_imponibile:
        record?.prezzo_cessione_minimo_di_vendita_promo_imponibile ?? 0,
    });
  });
  const f = (): number => vatFactor(props.vatRate);
  const taxable = (label: string, field: PriceField, width = half): JSX.Element => (
    <div class={width}>
      <InputNumber
        label={label}
        field={field}
        formatter={formatMoney}
        readonly={props.readonly}
        onValueChange={(value) => setPrices((all) => ({ ...all, [field]: value ?? 0 }))}
      />
    </div>
  );
  const computed = (label: string, value: () => number): JSX.Element => (
    <div class={half}>
      <InputNumber label={label} value={value()} formatter={formatMoney} readonly />
    </div>
  );
  const heading = (text: string): JSX.Element => <div class="col-12 fw-bold text-center my-2">{text}</div>;
  return (
    <PageSection>
      <Card>
        <div class="row">
          {heading("Prezzi di cessione")}
          {taxable("Listino imponibile", "listino_imponibile")}
          {computed("Listino ivato", () => prices().listino_imponibile * f())}
          {taxable("Prezzo minimo di vendita imponibile", "prezzo_minimo_di_vendita_imponibile")}
          {computed(
            "Prezzo minimo di vendita ivato",
            () => prices().prezzo_minimo_di_vendita_imponibile * f(),
          )}
          <div class="col-12">
            <InputText
              label="Sconto massimo applicabile"
              value={maximumDiscount(
                prices().listino_imponibile,
                prices().prezzo_minimo_di_vendita_imponibile,
              )}
              readonly
            />
          </div>
          {heading("Prezzi di vandita al pubblico")}
          {taxable("Prezzo minimo di vendita imponibile", "prezzo_cessione_minimo_di_vendita_imponibile")}
          {computed(
            "Prezzo minimo di vendita ivato",
            () => prices().prezzo_cessione_minimo_di_vendita_imponibile * f(),
          )}
          {taxable(
            "Prezzo minimo di vendita promozionale imponibile",
            "prezzo_cessione_minimo_di_vendita_promo_imponibile",
          )}
          {computed(
            "Prezzo minimo di vendita promozionale ivato",
            () => prices().prezzo_cessione_minimo_di_vendita_promo_imponibile * f(),
          )}
        </div>
      </Card>
    </PageSection>
  );
}

interface QualityLine {
  nomeParametro: string;
  valoriDiRiferimento: string;
}

/** Tab "Controllo qualità": the kind of control and the parameter pairs. */
export function QualityControlTab(props: { kind: FormKind }): JSX.Element {
  const view = (): boolean => props.kind === "view";
  return (
    <>
      <PageSection>
        <Card>
          <InputSelect<number>
            label="Tipo controllo qualità"
            field="tipo_controllo_qualita"
            items={[
              [0, "Nessuno"],
              [1, "A campione"],
              [2, "Finale"],
            ]}
            itemMode="pair"
            readonly={view()}
          />
        </Card>
      </PageSection>
      <LineGrid<QualityLine>
        path="parametri_controllo_qualita"
        view={view()}
        columns={{
          nomeParametro: {
            title: "Nome parametro",
            text: (line) => line.nomeParametro,
            editor: textEditor<QualityLine>("nomeParametro"),
          },
          valoriDiRiferimento: {
            title: "Valori di riferimento",
            text: (line) => line.valoriDiRiferimento,
            editor: textEditor<QualityLine>("valoriDiRiferimento"),
          },
        }}
        columnsDisplayProps={[
          { key: "nomeParametro", width: 1, minWidth: "10rem" },
          { key: "valoriDiRiferimento", width: 1, minWidth: "8rem" },
        ]}
        emptyRow={() => ({ nomeParametro: "", valoriDiRiferimento: "" })}
        hasContent={(line) => line.nomeParametro !== "" || line.valoriDiRiferimento !== ""}
        exportName="Parametri controllo qualità articolo"
        delete={{
          label: "Elimina parametro",
          title: "Elimina parametro",
          content: "Sei sicuro di voler eliminare questo parametro?",
        }}
        toValue={(lines) =>
          qualityPairsText(lines.map((line) => [line.nomeParametro, line.valoriDiRiferimento]))
        }
        fromValue={(value) =>
          parseQualityPairs(value)?.map(([nomeParametro, valoriDiRiferimento]) => ({
            nomeParametro,
            valoriDiRiferimento,
          }))
        }
      />
    </>
  );
}

/** Tab "Informazioni commerciali": commercial name, category and subcategory. */
export function CommercialTab(props: {
  readonly: boolean;
  record: () => ArticleFormValue | null;
  categories: Pairs;
  /** Subcategories by their parent category. */
  subcategories: ReadonlyMap<number, Pairs>;
}): JSX.Element {
  const [category, setCategory] = createSignal<number | null>(null);
  // Follows the record's category on each load; the select changes it afterwards.
  createComputed(() => setCategory(props.record()?.id_categoria ?? null));
  const lines = createMemo((): Pairs => {
    const chosen = category();
    return chosen === null ? [] : (props.subcategories.get(chosen) ?? []);
  });
  return (
    <PageSection>
      <Card>
        <div class="row">
          <div class="col-12">
            <InputText label="Nome commerciale" field="nome_commerciale" readonly={props.readonly} />
          </div>
          <div class={half}>
            <InputSelect<number>
              label="Categoria"
              field={zeroAsNone("id_categoria")}
              items={props.categories}
              itemMode="pair"
              readonly={props.readonly}
              onValueChange={setCategory}
            />
          </div>
          <div class={half}>
            <InputSelect<number>
              label="Linea"
              field={zeroAsNone("id_sottocategoria")}
              items={lines()}
              itemMode="pair"
              readonly={props.readonly}
            />
          </div>
          <div class="col-12 d-flex justify-content-center mt-2">
            <InputImage aria-label="Immagine" readonly={props.readonly} />
          </div>
        </div>
      </Card>
    </PageSection>
  );
}
