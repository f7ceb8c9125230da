import { createContext, Show, useContext, type Component, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { Button } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import type { FieldProps } from "./types";
import styles from "./SchemaForm.module.css";
import type { ConsoleAccess } from "../consoleAccess";
import type { PathSegment } from "../model";

/** What a collection offers the consoles that can fill it. */
export interface CollectionConsoleActionsProps {
  readonly access: ConsoleAccess;
  readonly path: readonly PathSegment[];
  readonly configuration: unknown;
  readonly readonly: boolean;
  /** Items that may still be added; undefined for no limit. */
  readonly selectionLimit: number | undefined;
  readonly onSelect: (items: readonly unknown[]) => void;
}

/**
 * The console buttons of collections. The consoles themselves are a screen of their own, provided
 * here by the host that has them; without one, collections offer no console.
 */
export const CollectionConsoleActions = createContext<Component<CollectionConsoleActionsProps> | undefined>();

export const useCollectionConsoleActions = (): Component<CollectionConsoleActionsProps> | undefined =>
  useContext(CollectionConsoleActions);

/** The header of a collection: its label, the consoles that can fill it and the add button. */
export function CollectionHeader(props: {
  readonly label: string | undefined;
  readonly field: FieldProps;
  readonly selectionLimit: number | undefined;
  readonly addDisabled?: boolean;
  readonly onAdd: () => void;
  readonly onSelect: (items: readonly unknown[]) => void;
}): JSX.Element {
  const messages = useDeclarativeMessages();
  const ConsoleActions = useCollectionConsoleActions();
  const readonly = (): boolean => props.field.readonly === true;
  return (
    <div class={styles.collectionHeader}>
      <span class={styles.collectionTitle}>{props.label}</span>
      <Show when={ConsoleActions && !readonly() ? props.field.consoleAccess : undefined}>
        {(access) => (
          <Dynamic
            component={ConsoleActions}
            access={access()}
            path={props.field.path ?? []}
            configuration={props.field.configuration}
            readonly={readonly()}
            selectionLimit={props.selectionLimit}
            onSelect={props.onSelect}
          />
        )}
      </Show>
      <Show when={!readonly()}>
        <Button
          variant="outlined"
          icon="add"
          size="compact"
          disabled={props.addDisabled}
          onClick={props.onAdd}
        >
          {messages().add}
        </Button>
      </Show>
    </div>
  );
}
