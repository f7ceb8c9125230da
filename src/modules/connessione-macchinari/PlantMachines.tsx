import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { canOpenConnessioneMacchinari } from "./ConnessioneMacchinari";

const TITLE = "Macchine impianto";

function PlantMachinesPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The machines of one plant. */
export const PlantMachines = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: { plantId: argument.id },
  page: PlantMachinesPage,
});
