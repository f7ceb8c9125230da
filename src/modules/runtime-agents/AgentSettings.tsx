import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument, optional } from "../../windows/windowArguments";
import { canOpenRuntimeAgents } from "./RuntimeAgents";

const TITLE = "Impostazioni agente";

function AgentSettingsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** One agent's settings; the opener may choose the first tab and hear of a save. */
export const AgentSettings = defineAppWindow({
  title: TITLE,
  guard: canOpenRuntimeAgents,
  args: { id: argument.id, tab: optional(argument.text), onSaved: optional(argument.callback) },
  page: AgentSettingsPage,
});
