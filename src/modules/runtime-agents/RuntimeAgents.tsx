import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { anyFlag, defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Remote agents";

/** Whether the account menu offers the agents, and the guard of the agent windows: any agent flag. */
export const canOpenRuntimeAgents = (p: PermissionTree): boolean => anyFlag(p.runtime_agents);

function RuntimeAgentsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The list of runtime agents. */
export const RuntimeAgents = defineAppWindow({
  title: TITLE,
  guard: canOpenRuntimeAgents,
  args: noArguments,
  page: RuntimeAgentsPage,
});
