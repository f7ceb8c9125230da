import type { JSX } from "solid-js";
import type { OperationKey } from "../../classification";
import type { InventoryOperationDetailsView } from "../../tavix-api";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument, optional } from "../../windows/windowArguments";

const TITLE = "Dettagli movimento";

function InventoryOperationDetailsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The details of one stock operation, for operations without a document window of their own. */
export const InventoryOperationDetails = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.MOVIMENTI_DI_MAGAZZINO,
  args: {
    operation: argument.operationKey<OperationKey>(),
    initialDetails: optional(argument.record<InventoryOperationDetailsView>("the details of an operation")),
  },
  page: InventoryOperationDetailsPage,
});
