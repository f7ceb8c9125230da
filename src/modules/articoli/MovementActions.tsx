import { Show, type JSX } from "solid-js";
import { IconButton, useWindowManager } from "@vantrel/plinthkit";
import type { OperationKey } from "../../classification";
import { usePermissions } from "../../remote-services";
import type { ArticleMovementTableRowView } from "../../tavix-api/types";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useOperationLoad, type InventoryCostPopup } from "./inventory-cost-popup";
import { onDemandModule, operationKeyOfRow } from "./inventory-operation";

type DetailsModule = typeof import("./InventoryOperationDetails");

/** The details module, fetched the first time it is needed; a failed fetch is retried on the next use. */
export const loadOperationDetailsModule: () => Promise<DetailsModule> = onDemandModule(
  () => import("./InventoryOperationDetails"),
);

/** Opens an operation through the details module, presenting any failure. */
export function useOpenOperation(): (key: () => OperationKey) => Promise<void> {
  const manager = useWindowManager();
  const p = usePermissions();
  const load = useOperationLoad();
  return async (key) => {
    try {
      // An unknown kind fails here, before anything is fetched.
      const operation = key();
      const module = await loadOperationDetailsModule();
      await module.openOperationDetails(manager, operation, undefined, p, load);
    } catch (error) {
      presentRpcError(error);
    }
  };
}

/** The details module's `openOperationDetails`, for a window's cost tree. */
export const openOperationDetailsOnDemand = (): Promise<DetailsModule["openOperationDetails"]> =>
  loadOperationDetailsModule().then((module) => module.openOperationDetails);

/** The buttons of one movement: its cost tree (with costs) and its operation. */
export function MovementActions(props: {
  row: () => ArticleMovementTableRowView;
  costTree: InventoryCostPopup;
}): JSX.Element {
  const p = usePermissions();
  const open = useOpenOperation();
  return (
    <div class="d-flex">
      <Show when={p.articoli.VISUALIZZA_COSTI}>
        <IconButton
          icon="account_tree"
          color="text"
          variant="link"
          title="Calcolo costi"
          aria-label="Calcolo costi"
          onClick={() => {
            try {
              props.costTree.open(operationKeyOfRow(props.row())).catch(presentRpcError);
            } catch (error) {
              presentRpcError(error);
            }
          }}
        />
      </Show>
      <IconButton
        icon="visibility"
        color="primary"
        variant="link"
        title="Dettagli operazione"
        aria-label="Dettagli operazione"
        onClick={() => void open(() => operationKeyOfRow(props.row()))}
      />
    </div>
  );
}
