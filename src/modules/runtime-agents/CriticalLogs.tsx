import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Eventi critici";

function CriticalLogsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The agents' critical events. */
export const CriticalLogs = defineAppWindow({
  title: TITLE,
  guard: (p) => p.runtime_agents.CRITICAL_LOG_VIEW || p.runtime_agents.CRITICAL_LOG_ACKNOWLEDGE,
  args: noArguments,
  page: CriticalLogsPage,
});
