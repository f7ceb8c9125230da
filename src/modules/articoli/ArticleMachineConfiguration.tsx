import type { JSX } from "solid-js";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Configurazione macchinari per distinta base";

function ArticleMachineConfigurationPage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The plants and presets of each bill of materials of an article; it needs no machine flag. */
export const ConfigurazioneMacchinariDistintaBase = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE,
  args: { idArticolo: argument.id },
  page: ArticleMachineConfigurationPage,
});
