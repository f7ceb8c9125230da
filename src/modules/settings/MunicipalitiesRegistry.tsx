import { api } from "../../tavix-api";
import type {
  MunicipalityForm,
  MunicipalityFormView,
  SettingsMunicipalityRowView,
} from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { toOption, wireText } from "../../tavix/wire";
import { createCoreRegistryWindow } from "./CoreRegistry";
import { optionalId } from "./registryParts";

/** A municipality as the popup edits it. */
export interface MunicipalityRecord {
  readonly [key: string]: string | number | boolean | null;
  readonly id: number | null;
  readonly comune: string;
  readonly provincia: string;
  readonly regione: string;
  readonly cap: string;
  readonly istat: number;
  readonly prefisso: number;
  readonly cod_fisco: string;
  readonly provincia_e: string;
  readonly nazione: number;
  readonly editable: boolean;
}

const registry = api.settings_anagrafiche;

/** The municipalities registry. */
export const MunicipalitiesRegistry = createCoreRegistryWindow<
  SettingsMunicipalityRowView,
  MunicipalityRecord,
  MunicipalityFormView,
  MunicipalityForm
>({
  title: "Comuni",
  newTitle: "Nuovo comune",
  editTitle: "Modifica comune",
  deleteTitle: "Elimina comune",
  exportName: "comuni",
  size: "large",
  searchLabel: "Cerca comune, provincia, regione o CAP",
  fields: [
    { label: "Comune", key: "comune", required: true },
    { label: "Provincia", key: "provincia", required: true },
    { label: "Regione", key: "regione" },
    { label: "CAP", key: "cap" },
    { label: "Codice ISTAT", key: "istat", kind: "integer" },
    { label: "Prefisso", key: "prefisso", kind: "integer" },
    { label: "Codice fiscale", key: "cod_fisco" },
    { label: "Sigla provincia estesa", key: "provincia_e" },
    { label: "Codice nazione", key: "nazione", kind: "integer" },
  ],
  requiredKey: "comune",
  blank: () => ({
    id: null,
    comune: "",
    provincia: "",
    regione: "",
    cap: "",
    istat: 0,
    prefisso: 0,
    cod_fisco: "",
    provincia_e: "",
    nazione: 0,
    editable: true,
  }),
  table: (search) => tableStreamDescriptor(registry.get_municipalities_table, search),
  exportTable: (options, search, format) => registry.get_municipalities_table_export(options, search, format),
  columns: [
    { key: "name", title: "Comune", text: (r) => r.name.asString(), width: 1, minWidth: "14rem" },
    { key: "province", title: "Provincia", text: (r) => r.province.asString(), width: "9rem" },
    { key: "region", title: "Regione", text: (r) => r.region.asString(), width: "12rem" },
    { key: "postalCode", title: "CAP", text: (r) => r.postal_code.asString(), width: "7rem" },
  ],
  rowName: (r) => r.name.asString(),
  rowEditable: (r) => r.row_editable,
  loadEndpoint: registry.get_municipality,
  fromWire: (m) => ({
    id: optionalId(m.id),
    comune: wireText(m.comune),
    provincia: wireText(m.provincia),
    regione: wireText(m.regione),
    cap: wireText(m.cap),
    istat: m.istat,
    prefisso: m.prefisso,
    cod_fisco: wireText(m.cod_fisco),
    provincia_e: wireText(m.provincia_e),
    nazione: m.nazione,
    editable: m.editable,
  }),
  saveEndpoint: registry.save_municipality,
  toWire: (m) => ({ ...m, id: toOption(m.id) }),
  remove: (id) => registry.delete_municipality(id),
});
