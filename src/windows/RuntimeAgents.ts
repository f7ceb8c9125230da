import { anyFlag, placeholderWindow } from "./placeholderWindow";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** Whether the section is offered, and the window's guard. */
export const canOpenRuntimeAgents = (p: PermissionTree): boolean => anyFlag(p.runtime_agents);

export const RuntimeAgents = placeholderWindow("Remote agents", canOpenRuntimeAgents);
