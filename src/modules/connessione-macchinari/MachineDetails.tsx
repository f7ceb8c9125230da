import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { canOpenConnessioneMacchinari } from "./ConnessioneMacchinari";

const TITLE = "Dettaglio macchina";

function MachineDetailsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** One machine: live values, presets, alarms, history and logging. */
export const MachineDetails = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: { machineId: argument.id },
  page: MachineDetailsPage,
});
