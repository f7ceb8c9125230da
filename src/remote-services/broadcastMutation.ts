import { createContext, useContext } from "solid-js";
import { BROADCAST_CONTEXT_MISSING } from "./errors";
import type { InvalidationCoordinator } from "./invalidationCoordinator";

export const BroadcastMutationContext = createContext<InvalidationCoordinator>();

/** Runs a mutation and resolves once the server's broadcast of it has refreshed the caches. */
export function useBroadcastMutation(): InvalidationCoordinator["run"] {
  const coordinator = useContext(BroadcastMutationContext);
  if (!coordinator) throw new Error(BROADCAST_CONTEXT_MISSING);
  return coordinator.run;
}
