import { createEffect, createSignal, For, onCleanup, Show, untrack, type JSX } from "solid-js";
import { Button, Card, Page, PageSection, useWindowManager, type TableColumns } from "@vantrel/plinthkit";
import type { OperationKey } from "../../classification";
import { usePermissions } from "../../remote-services";
import { api, type InventoryOperationDetailsView } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { InventoryOperationLocationView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { errorText, presentRpcError } from "../../tavix/rpcErrors";
import { useScopedOperation } from "../../tavix/scopedOperation";
import { wireText } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { ViewScaricoOrdineDaCliente } from "../ordini-da-cliente/FormScaricoOrdineDaCliente";
import { ViewCaricoOrdineAFornitore } from "../ordini-a-fornitore/FormCaricoOrdineAFornitore";
import { VisualizzaProduzioneEffettuata } from "../produzione/VisualizzaProduzioneEffettuata";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { argument, optional } from "../../windows/windowArguments";
import { useWindowCostPopup } from "./inventory-cost-popup";
import {
  dateOfTime,
  normaliseOperationKey,
  operationKindLabel,
  quantityText,
  someValue,
  wireOperationKey,
} from "./inventory-operation";

const TITLE = "Dettagli movimento";

type WindowManager = ReturnType<typeof useWindowManager>;

export const MISSING_DOCUMENT = "Documento dell\u2019operazione non trovato";

/** Loads an operation's details from the server. */
export type OperationDetailsLoader = (key: OperationKey) => Promise<InventoryOperationDetailsView>;

/** Whether the operation opens the window of the document behind it rather than its details. */
export function documentWindowAllowed(key: OperationKey, p: PermissionTree): boolean {
  switch (key.kind.variant) {
    case "SupplierReceipt":
      return p.fornitori.carico.FORM_GET_DATA;
    case "CustomerShipment":
      return p.clienti.scarico.FORM_GET_DATA;
    case "Production":
      return p.produzione.LIST;
    default:
      return false;
  }
}

/**
 * Shows an operation: the window of its document when there is one the user may open, else its
 * details. Throws when the document is allowed but the details name none.
 */
export async function openOperationDetails(
  manager: WindowManager,
  key: OperationKey,
  details: InventoryOperationDetailsView | undefined,
  permissions: PermissionTree,
  load: OperationDetailsLoader,
): Promise<void> {
  // The label also refuses a kind this client does not know.
  operationKindLabel(key);
  if (!documentWindowAllowed(key, permissions)) {
    manager.open(InventoryOperationDetails, { operation: key, initialDetails: details });
    return;
  }
  const loaded = details ?? (await load(key));
  const document = someValue(loaded.target_id);
  if (document === null) throw new Error(MISSING_DOCUMENT);
  switch (key.kind.variant) {
    case "SupplierReceipt":
      manager.open(ViewCaricoOrdineAFornitore, { idCarico: document });
      return;
    case "CustomerShipment":
      manager.open(ViewScaricoOrdineDaCliente, { idScarico: document });
      return;
    default:
      manager.open(VisualizzaProduzioneEffettuata, { idProduzione: document });
  }
}

/** The loader of the details through the current connection, or null while there is none. */
export function useOperationDetailsLoader(): () => OperationDetailsLoader | null {
  const call = useConnectedCall(api.articoli_main_page.get_inventory_operation_details);
  return () => {
    const run = call();
    return run ? (key) => run(wireOperationKey(key)) : null;
  };
}

const stocktakeColumns = (scale: number): TableColumns<InventoryOperationLocationView> => ({
  ubicazione: { title: "Ubicazione", text: (row) => wireText(row.name) },
  qta: { title: "QTA", text: (row) => quantityText(row.quantity, scale), align: "right" },
});

function DetailsBody(props: {
  operation: OperationKey;
  details: InventoryOperationDetailsView;
  onOpen: (key: OperationKey) => void;
  onCosts: () => void;
}): JSX.Element {
  const p = usePermissions();
  const scale = (): number => props.details.operation.quantity_scale;
  const notes = (): string => wireText(props.details.notes);
  const manual = (): boolean => props.operation.kind.variant === "ManualAdjustment";
  const locations = (): InventoryOperationLocationView[] => [...props.details.stocktake_locations];
  return (
    <>
      <p>{dateOfTime(props.details.operation.effective_at)}</p>
      <Show when={notes() !== ""}>
        <p>
          {manual() ? "Registrata da: " : "Note: "}
          {notes()}
        </p>
      </Show>
      <Show when={manual()}>
        <h2 class="h5">Quantità fisiche rilevate</h2>
        <VantrelTable<InventoryOperationLocationView>
          contained
          data={locations()}
          exportName="Quantità fisiche rilevate"
          columns={stocktakeColumns(scale())}
          columnsDisplayProps={[
            { key: "ubicazione", width: 1 },
            { key: "qta", width: "10rem" },
          ]}
        />
      </Show>
      <For each={[...props.details.operation.movements]}>
        {(movement) => (
          <div class="d-flex flex-wrap align-items-center gap-4 my-2">
            <span>
              <strong>Articolo </strong>
              {movement.article_id}
            </span>
            <span>
              <strong>Ubicazione </strong>
              {movement.location_id === 0 ? "-" : movement.location_id}
            </span>
            <span>
              <strong>Variazione: </strong>
              {quantityText(movement.quantity, scale())}
            </span>
            <span>
              <strong>Saldo articolo: </strong>
              {quantityText(movement.global_quantity_after, scale())}
            </span>
            <Show when={someValue(movement.cause)}>
              {(cause) => (
                <Button
                  variant="link"
                  onClick={() => {
                    try {
                      props.onOpen(normaliseOperationKey(cause()));
                    } catch (error) {
                      presentRpcError(error);
                    }
                  }}
                >
                  Apri operazione di origine
                </Button>
              )}
            </Show>
          </div>
        )}
      </For>
      <Show when={p.articoli.VISUALIZZA_COSTI}>
        <Button icon="account_tree" onClick={() => props.onCosts()}>
          Calcolo costi
        </Button>
      </Show>
    </>
  );
}

function InventoryOperationDetailsPage(props: {
  args: { operation: OperationKey; initialDetails?: InventoryOperationDetailsView | undefined };
}): JSX.Element {
  const p = usePermissions();
  const manager = useWindowManager();
  const run = useScopedOperation();
  const loader = useOperationDetailsLoader();
  const operation = (): OperationKey => props.args.operation;
  const [details, setDetails] = createSignal<InventoryOperationDetailsView | undefined>(
    props.args.initialDetails,
  );
  const [failure, setFailure] = createSignal<string | null>(null);
  // Results that arrive once the window is gone are dropped with the aborted scope.
  const gone = new AbortController();
  onCleanup(() => gone.abort());
  const load = (): void => {
    setFailure(null);
    const key = operation();
    // The failure is kept for the page instead of being notified.
    type Outcome = { details: InventoryOperationDetailsView } | { failure: string };
    run<Outcome>(
      gone.signal,
      async (call) => {
        try {
          return {
            details: await call(
              callDescriptor(api.articoli_main_page.get_inventory_operation_details, wireOperationKey(key)),
            ),
          };
        } catch (error) {
          if (gone.signal.aborted) throw error;
          return { failure: errorText(error) };
        }
      },
      (outcome) => {
        if ("details" in outcome) setDetails(() => outcome.details);
        else setFailure(outcome.failure);
      },
    ).catch((error: unknown) => {
      if (!gone.signal.aborted) setFailure(errorText(error));
    });
  };
  // The first load waits for the connection; later ones are the user's "Riprova".
  const connected = useConnectedCall(api.articoli_main_page.get_inventory_operation_details);
  let started = false;
  createEffect(() => {
    if (started || connected() === null) return;
    started = true;
    if (!untrack(details)) untrack(load);
  });
  const costTree = useWindowCostPopup(() => Promise.resolve(openOperationDetails));
  const openCosts = (): void => {
    costTree.open(operation()).catch(presentRpcError);
  };
  const openOther = (key: OperationKey): void => {
    const read = loader();
    if (!read) return;
    openOperationDetails(manager, key, undefined, p, read).catch(presentRpcError);
  };
  const heading = (): string => {
    try {
      return `${operationKindLabel(operation())} #${operation().id.toString()}`;
    } catch {
      return `${TITLE} #${operation().id.toString()}`;
    }
  };
  return (
    <Page>
      <PageSection>
        <Card>
          <h1 class="h4">{heading()}</h1>
          <Show when={failure()}>
            {(text) => (
              <p role="alert">
                {text()}{" "}
                <Button variant="link" onClick={load}>
                  Riprova
                </Button>
              </p>
            )}
          </Show>
          <Show when={!details() && failure() === null}>
            <p role="status">Caricamento dettagli…</p>
          </Show>
          <Show when={details()}>
            {(loaded) => (
              <DetailsBody
                operation={operation()}
                details={loaded()}
                onOpen={openOther}
                onCosts={openCosts}
              />
            )}
          </Show>
        </Card>
      </PageSection>
      {costTree.content()}
    </Page>
  );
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
