import { api } from "../../tavix-api";
import type {
  PaymentMethodForm,
  PaymentMethodFormView,
  SettingsPaymentMethodRowView,
} from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { toOption, wireText } from "../../tavix/wire";
import { createCoreRegistryWindow } from "./CoreRegistry";
import { optionalId } from "./registryParts";

/** A payment method as the popup edits it. */
export interface PaymentMethodRecord {
  readonly [key: string]: string | number | boolean | null;
  readonly id: number | null;
  readonly metodo: string;
  readonly sigla: string;
  readonly codice: number;
}

const registry = api.settings_anagrafiche;

/** The payment methods registry; its stream takes no search. */
export const PaymentMethodsRegistry = createCoreRegistryWindow<
  SettingsPaymentMethodRowView,
  PaymentMethodRecord,
  PaymentMethodFormView,
  PaymentMethodForm
>({
  title: "Metodi di pagamento",
  newTitle: "Nuovo metodo di pagamento",
  editTitle: "Modifica metodo di pagamento",
  deleteTitle: "Elimina metodo di pagamento",
  exportName: "metodi-di-pagamento",
  size: "medium",
  fields: [
    { label: "Metodo", key: "metodo", required: true },
    { label: "Sigla", key: "sigla" },
    { label: "Codice", key: "codice", kind: "integer" },
  ],
  requiredKey: "metodo",
  blank: () => ({ id: null, metodo: "", sigla: "", codice: 0 }),
  table: () => tableStreamDescriptor(registry.get_payment_methods_table),
  exportTable: (options, _search, format) => registry.get_payment_methods_table_export(options, format),
  columns: [
    { key: "method", title: "Metodo", text: (r) => r.method.asString(), width: 1, minWidth: "16rem" },
    { key: "abbreviation", title: "Sigla", text: (r) => r.abbreviation.asString(), width: "8rem" },
    { key: "code", title: "Codice", text: (r) => String(r.code), width: "8rem" },
  ],
  rowName: (r) => r.method.asString(),
  loadEndpoint: registry.get_payment_method,
  fromWire: (m) => ({
    id: optionalId(m.id),
    metodo: wireText(m.metodo),
    sigla: wireText(m.sigla),
    codice: m.codice,
  }),
  saveEndpoint: registry.save_payment_method,
  toWire: (m) => ({ ...m, id: toOption(m.id) }),
  remove: (id) => registry.delete_payment_method(id),
});
