import { createSignal, getOwner, onCleanup, Show, type JSX } from "solid-js";
import { useWindowManager } from "@vantrel/plinthkit";
import { TavixTransportClosedError } from "@vantrel/tavix";
import type { OperationKey } from "../../classification";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../tavix/errors";
import type { OperationDetailsLoader, openOperationDetails } from "./InventoryOperationDetails";
import type { ShowOperationDetails } from "./InventoryCostTree";
import { onDemandModule, wireOperationKey } from "./inventory-operation";

type CostTreeModule = typeof import("./InventoryCostTree");

/** The cost tree's module, fetched the first time it is needed; a failed fetch is retried on the next use. */
export const loadCostTreeModule: () => Promise<CostTreeModule> = onDemandModule(
  () => import("./InventoryCostTree"),
);

export interface InventoryCostPopupOptions {
  loadOperation: OperationDetailsLoader;
  showOperationDetails: ShowOperationDetails;
  /** The module's loader (a test's stand-in). */
  loadModule?: () => Promise<CostTreeModule>;
}

export interface InventoryCostPopup {
  /** Shows the cost tree of the operation once its module is there; rejects when the module is not. */
  open: (key: OperationKey) => Promise<void>;
  /** What the window renders: the popup while it has an operation. */
  content: () => JSX.Element;
  /** How many opens were asked for. */
  requests: () => number;
}

/** One window's cost tree: a later open wins over an earlier one still loading its module. */
export function createInventoryCostPopup(options: InventoryCostPopupOptions): InventoryCostPopup {
  const [shown, setShown] = createSignal<{ key: OperationKey; module: CostTreeModule } | null>(null);
  const [isOpen, setIsOpen] = createSignal(false);
  const [requests, setRequests] = createSignal(0);
  let alive = true;
  if (getOwner()) {
    onCleanup(() => {
      alive = false;
    });
  }
  const load = options.loadModule ?? loadCostTreeModule;
  const open = async (key: OperationKey): Promise<void> => {
    const request = requests() + 1;
    setRequests(request);
    const module = await load();
    if (!alive || request !== requests()) return;
    setShown({ key, module });
    setIsOpen(true);
  };
  const content = (): JSX.Element => (
    <Show when={shown()} keyed>
      {(current) => (
        <current.module.InventoryCostTreePopup
          operation={current.key}
          isOpen={isOpen()}
          onOpenChange={setIsOpen}
          onAfterClose={() => {
            if (shown() === current) setShown(null);
          }}
          loadOperation={options.loadOperation}
          showOperationDetails={options.showOperationDetails}
        />
      )}
    </Show>
  );
  return { open, content, requests };
}

/** Loads an operation's details; without a connection it fails as every other call does then. */
export function useOperationLoad(): OperationDetailsLoader {
  const details = useConnectedCall(api.articoli_main_page.get_inventory_operation_details);
  return (key) => {
    const call = details();
    if (!call) return Promise.reject(new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE));
    return call(wireOperationKey(key));
  };
}

/**
 * A window's cost tree: it loads through `get_inventory_operation_details`, and shows an operation
 * by `openOperationDetails` (from the on-demand details module) through this window's manager.
 */
export function useWindowCostPopup(
  openDetails: () => Promise<typeof openOperationDetails>,
): InventoryCostPopup {
  const manager = useWindowManager();
  const p = usePermissions();
  const loadOperation = useOperationLoad();
  return createInventoryCostPopup({
    loadOperation,
    showOperationDetails: async (key, loaded) => {
      const open = await openDetails();
      await open(manager, key, loaded, p, loadOperation);
    },
  });
}
