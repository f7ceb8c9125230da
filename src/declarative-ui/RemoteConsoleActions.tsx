import { createSignal, For, Show, type JSX } from "solid-js";
import { Button } from "@vantrel/plinthkit";
import {
  consoleMayRun,
  declaredOperations,
  matchesCollectionPath,
  type ConsoleAccess,
  type ViewDescriptor,
} from "./consoleAccess";
import { PluginConsole } from "./PluginConsole";
import type { CollectionConsoleActionsProps } from "./SchemaForm/consoleActionsSlot";

/** The consoles that can fill the collection at `path`: never the options sources. */
export function consolesFor(access: ConsoleAccess, path: readonly (string | number)[]): ViewDescriptor[] {
  return access.descriptors.filter(
    (descriptor) => descriptor.mode !== "options" && matchesCollectionPath(descriptor, path),
  );
}

/** Whether a console's button is enabled: its initial operation may run, else any declared one. */
export function consoleInvocable(access: ConsoleAccess, descriptor: ViewDescriptor): boolean {
  if (typeof descriptor.initialOperation === "string")
    return consoleMayRun(access, descriptor, descriptor.initialOperation);
  const operations = declaredOperations(descriptor);
  return (
    operations.length === 0 || operations.some((operation) => consoleMayRun(access, descriptor, operation.id))
  );
}

/** One button per console of a collection; a console's selection goes to `onSelect`. */
export function RemoteConsoleActions(props: CollectionConsoleActionsProps): JSX.Element {
  const [opened, setOpened] = createSignal<ViewDescriptor | null>(null);
  return (
    <>
      <For each={consolesFor(props.access, props.path)}>
        {(descriptor) => (
          <Button
            type="button"
            variant="outlined"
            icon="search"
            size="compact"
            disabled={!consoleInvocable(props.access, descriptor)}
            onClick={() => setOpened(descriptor)}
          >
            {typeof descriptor.title === "string" ? descriptor.title : undefined}
          </Button>
        )}
      </For>
      <Show when={opened()} keyed>
        {(descriptor) => (
          <PluginConsole
            descriptor={descriptor}
            access={props.access}
            path={props.path}
            configuration={props.configuration ?? {}}
            readonly={props.readonly}
            selectionLimit={props.selectionLimit}
            onSelect={(items) => {
              setOpened(null);
              props.onSelect(items);
            }}
            onClose={() => setOpened(null)}
          />
        )}
      </Show>
    </>
  );
}
