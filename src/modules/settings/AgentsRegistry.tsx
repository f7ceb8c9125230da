import { api } from "../../tavix-api";
import type { AgentForm, AgentFormView, SettingsAgentRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { toOption, wireText } from "../../tavix/wire";
import { createCoreRegistryWindow } from "./CoreRegistry";
import { optionalId } from "./registryParts";

/** A sales agent as the popup edits it; `sede_text` goes back as it was loaded. */
export interface AgentRecord {
  readonly [key: string]: string | number | boolean | null;
  readonly id: number | null;
  readonly ragione_sociale: string;
  readonly codice: number;
  readonly partita_iva: string;
  readonly codice_fiscale: string;
  readonly codice_sdi: string;
  readonly sede: number | null;
  readonly sede_text: string;
  readonly indirizzo: string;
  readonly email: string;
  readonly pec: string;
  readonly tel1: string;
  readonly tel2: string;
  readonly reverse_charge: boolean;
}

const registry = api.settings_anagrafiche;

export const blankAgent = (): AgentRecord => ({
  id: null,
  ragione_sociale: "",
  codice: 0,
  partita_iva: "",
  codice_fiscale: "",
  codice_sdi: "",
  sede: null,
  sede_text: "",
  indirizzo: "",
  email: "",
  pec: "",
  tel1: "",
  tel2: "",
  reverse_charge: false,
});

/** The sales agents registry. */
export const AgentsRegistry = createCoreRegistryWindow<
  SettingsAgentRowView,
  AgentRecord,
  AgentFormView,
  AgentForm
>({
  title: "Agenti",
  newTitle: "Nuovo agente",
  editTitle: "Modifica agente",
  deleteTitle: "Elimina agente",
  exportName: "agenti",
  size: "large",
  searchLabel: "Cerca agente",
  fields: [
    { label: "Ragione sociale", key: "ragione_sociale", required: true },
    { label: "Codice", key: "codice", kind: "integer" },
    { label: "Partita IVA", key: "partita_iva" },
    { label: "Codice fiscale", key: "codice_fiscale" },
    { label: "Codice SDI", key: "codice_sdi" },
    { label: "Comune", key: "sede", kind: "municipality" },
    { label: "Indirizzo", key: "indirizzo" },
    { label: "Email", key: "email" },
    { label: "PEC", key: "pec" },
    { label: "Telefono 1", key: "tel1" },
    { label: "Telefono 2", key: "tel2" },
    { label: "Reverse charge", key: "reverse_charge", kind: "checkbox" },
  ],
  requiredKey: "ragione_sociale",
  blank: blankAgent,
  table: (search) => tableStreamDescriptor(registry.get_agents_table, search),
  exportTable: (options, search, format) => registry.get_agents_table_export(options, search, format),
  columns: [
    {
      key: "name",
      title: "Ragione sociale",
      text: (r) => r.business_name.asString(),
      width: 1,
      minWidth: "16rem",
    },
    { key: "vat", title: "Partita IVA", text: (r) => r.vat_number.asString(), width: "12rem" },
    { key: "municipality", title: "Sede", text: (r) => r.municipality.asString(), width: "12rem" },
    { key: "phone", title: "Telefono", text: (r) => r.telephone.asString(), width: "11rem" },
    { key: "email", title: "Email", text: (r) => r.email.asString(), width: "16rem" },
  ],
  rowName: (r) => r.business_name.asString(),
  loadEndpoint: registry.get_agent,
  fromWire: (a) => ({
    id: optionalId(a.id),
    ragione_sociale: wireText(a.ragione_sociale),
    codice: a.codice,
    partita_iva: wireText(a.partita_iva),
    codice_fiscale: wireText(a.codice_fiscale),
    codice_sdi: wireText(a.codice_sdi),
    sede: optionalId(a.sede),
    sede_text: wireText(a.sede_text),
    indirizzo: wireText(a.indirizzo),
    email: wireText(a.email),
    pec: wireText(a.pec),
    tel1: wireText(a.tel1),
    tel2: wireText(a.tel2),
    reverse_charge: a.reverse_charge,
  }),
  saveEndpoint: registry.save_agent,
  toWire: (a) => ({ ...a, id: toOption(a.id), sede: toOption(a.sede) }),
  remove: (id) => registry.delete_agent(id),
});
