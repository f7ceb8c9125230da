import { Match, Switch, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { Button } from "../general/Button";
import styles from "./Select.module.css";

/** Where a select's rows come from, and whether they have arrived. */
export type SelectSourceState<T> = (
  | {
      readonly status: "ready";
      readonly value: { readonly items: T; readonly index?: unknown };
      readonly refreshing: boolean;
    }
  | { readonly status: "loading" }
  | { readonly status: "error"; readonly error: unknown }
) & { readonly previous?: T };

export interface SelectionStatusProps {
  state: SelectSourceState<unknown> | undefined;
  refresh?: () => void;
}

const italian = (locale: string): boolean => locale.toLowerCase().startsWith("it");

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The loading line or the error line with a retry under a select. */
export function SelectionStatus(props: SelectionStatusProps): JSX.Element {
  const messages = useMessages();
  const it = (): boolean => italian(messages.locale);
  return (
    <Switch>
      <Match when={props.state?.status === "loading"}>
        <div role="status" class={styles.status}>
          {it() ? "Caricamento" : "Loading"}
        </div>
      </Match>
      <Match when={props.state?.status === "error" && props.state}>
        {(state) => (
          <div role="alert" class={styles.status}>
            {errorText((state() as { error: unknown }).error)}
            {props.refresh && (
              <Button variant="outlined" color="text" onClick={() => props.refresh?.()}>
                {it() ? "Riprova" : "Retry"}
              </Button>
            )}
          </div>
        )}
      </Match>
    </Switch>
  );
}

export { italian as isItalianLocale };
