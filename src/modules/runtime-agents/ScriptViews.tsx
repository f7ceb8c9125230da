import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Moduli impianto";

function ScriptViewsPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The script views (forms) of a plant. */
export const ScriptViews = defineAppWindow({
  title: TITLE,
  guard: (p) => p.impianti.FORMS_VIEW,
  args: { plantId: argument.id },
  page: ScriptViewsPage,
});
