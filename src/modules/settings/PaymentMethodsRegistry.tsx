import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { canEditRegistries, prefetchRegistryTable } from "./registries";

const TITLE = "Metodi di pagamento";

function PaymentMethodsRegistryPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The payment methods registry. */
export const PaymentMethodsRegistry = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: PaymentMethodsRegistryPage,
  prefetch: () =>
    prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_payment_methods_table)),
});
