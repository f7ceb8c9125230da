import { createContext, createMemo, useContext, type Accessor, type JSX } from "solid-js";
import { enUSMessages } from "./en-US";
import { createLocaleFormatters, type LocaleFormatters } from "./locale-formatters";
import type { LocaleMessages } from "./locale-messages";

interface LocaleContextValue {
  readonly messages: Accessor<LocaleMessages>;
  readonly formatters: Accessor<LocaleFormatters>;
}

const defaultFormatters = createLocaleFormatters(enUSMessages);
const LocaleContext = createContext<LocaleContextValue>({
  messages: () => enUSMessages,
  formatters: () => defaultFormatters,
});

export interface LocaleProviderProps {
  messages: LocaleMessages;
  /** IANA time zone of the date-time formatters. @default the platform's zone */
  timeZone?: string;
  children?: JSX.Element;
}

/** Provides a message catalogue and its formatters, rebuilt when either prop changes. */
export function LocaleProvider(props: LocaleProviderProps): JSX.Element {
  const messages = createMemo(() => props.messages);
  const formatters = createMemo(() => createLocaleFormatters(messages(), props.timeZone));
  return <LocaleContext.Provider value={{ messages, formatters }}>{props.children}</LocaleContext.Provider>;
}

/** The nearest catalogue; the English one without a provider. */
export function useMessages(): LocaleMessages {
  return useContext(LocaleContext).messages();
}

/** The nearest formatters; without a provider those of the English catalogue in the platform's zone. */
export function useFormatters(): Accessor<LocaleFormatters> {
  return useContext(LocaleContext).formatters;
}
