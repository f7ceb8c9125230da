import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Automazione impianto";

/** Any automation flag of the machines opens a plant's automation. */
export const hasAutomationAccess = (p: PermissionTree): boolean => {
  const m = p.impianti;
  return (
    m.SCRIPT_LOG_VIEW ||
    m.SCRIPT_CONSOLE_USE ||
    m.AUTOMAZIONE_VIEW ||
    m.AUTOMAZIONE_MANAGE ||
    m.SCRIPT_VIEW ||
    m.SCRIPT_MANAGE ||
    m.PLUGIN_VIEW ||
    m.PLUGIN_MANAGE ||
    m.PLUGIN_CONFIGURATION_VIEW ||
    m.PLUGIN_CONFIGURATION_MANAGE
  );
};

function PlantAutomationPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** A plant's automation: its scripts, plug-ins, output and console. */
export const PlantAutomation = defineAppWindow({
  title: TITLE,
  guard: hasAutomationAccess,
  args: { plantId: argument.id },
  page: PlantAutomationPage,
});
