import { getOwner, runWithOwner, Show, type JSX } from "solid-js";
import { enUSMessages, itITMessages, LocaleProvider, useMessages } from "@vantrel/plinthkit";

/** The texts of declarative views and schema forms. */
export interface DeclarativeMessages {
  readonly select: string;
  readonly add: string;
  readonly remove: string;
  readonly edit: string;
  readonly view: string;
  readonly advanced: string;
  readonly item: string;
  readonly newItem: string;
  readonly identifier: string;
  readonly machine: string;
  readonly type: string;
  readonly discover: string;
  readonly options: string;
  readonly invalidJson: string;
  readonly unsupportedValidation: string;
  readonly invalidFormat: string;
  readonly discoveryUnavailable: string;
  readonly invalidOptions: string;
  readonly configurationName: string;
}

export const declarativeMessages: Readonly<{ en: DeclarativeMessages; it: DeclarativeMessages }> =
  Object.freeze({
    en: Object.freeze({
      select: "Select",
      add: "Add",
      remove: "Remove",
      edit: "Edit",
      view: "View",
      advanced: "Advanced",
      item: "Item",
      newItem: "New item",
      identifier: "Identifier",
      machine: "Machine",
      type: "Type",
      discover: "Discover",
      options: "options",
      invalidJson: "Invalid JSON",
      unsupportedValidation: "Unsupported validation rule.",
      invalidFormat: "Use the required format.",
      discoveryUnavailable: "Discovery is unavailable or not authorized.",
      invalidOptions: "Invalid options list.",
      configurationName: "Configuration name",
    }),
    it: Object.freeze({
      select: "Seleziona",
      add: "Aggiungi",
      remove: "Rimuovi",
      edit: "Modifica",
      view: "Visualizza",
      advanced: "Avanzate",
      item: "Elemento",
      newItem: "Nuovo elemento",
      identifier: "Identificativo",
      machine: "Macchina",
      type: "Tipo",
      discover: "Rileva",
      options: "opzioni",
      invalidJson: "JSON non valido",
      unsupportedValidation: "Regola di validazione non supportata.",
      invalidFormat: "Rispetta il formato richiesto.",
      discoveryUnavailable: "Rilevamento non autorizzato o non disponibile.",
      invalidOptions: "Elenco opzioni non valido.",
      configurationName: "Nome configurazione",
    }),
  });

/** The table of the current locale: English for a catalogue whose locale starts with "en", else Italian. */
export function useDeclarativeMessages(): () => DeclarativeMessages {
  // Read through the caller's owner, so that event handlers see the same scope as the rendering.
  const owner = getOwner();
  return () => {
    const locale = (runWithOwner(owner, useMessages) ?? useMessages()).locale;
    return locale.startsWith("en") ? declarativeMessages.en : declarativeMessages.it;
  };
}

/** Everything inside uses the en-US catalogue for "en", the it-IT one for "it", else the inherited one. */
export function LanguageScope(props: {
  readonly language?: unknown;
  readonly children?: JSX.Element;
}): JSX.Element {
  const messages = () =>
    props.language === "en" ? enUSMessages : props.language === "it" ? itITMessages : undefined;
  return (
    <Show when={messages()} keyed fallback={props.children}>
      {(catalogue) => <LocaleProvider messages={catalogue}>{props.children}</LocaleProvider>}
    </Show>
  );
}
