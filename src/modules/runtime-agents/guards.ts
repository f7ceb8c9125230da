import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { anyFlag } from "../../windows/defineAppWindow";

/** Whether the account menu offers the agents, and the guard of the agent windows: any agent flag. */
export const canOpenRuntimeAgents = (p: PermissionTree): boolean => anyFlag(p.runtime_agents);

/** Whether the user may see the agents' critical events. */
export const canSeeCriticalLogs = (p: PermissionTree): boolean =>
  p.runtime_agents.CRITICAL_LOG_VIEW || p.runtime_agents.CRITICAL_LOG_ACKNOWLEDGE;

/** Whether the user may change something of an agent's settings. */
export const canEditAgents = (p: PermissionTree): boolean =>
  p.runtime_agents.MANAGE || p.runtime_agents.CONFIGURATION_MANAGE || p.runtime_agents.PLUGINS_MANAGE;
