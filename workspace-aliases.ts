import { fileURLToPath } from "node:url";

/** Workspace libraries resolve to their sources beside this file, so every checkout builds its own copy. */
const here = (path: string): string => fileURLToPath(new URL(path, import.meta.url));

export const workspaceAliases: Record<string, string> = {
  "@vantrel/flatweave": here("./libraries/flatweave/index.ts"),
  "@vantrel/tavix": here("./libraries/tavix/index.ts"),
  "@vantrel/plinthkit": here("./libraries/plinthkit/index.ts"),
  "@vantrel/stagehand-agent-protocol": here("./libraries/stagehand/stagehand_agent_protocol/index.ts"),
};
