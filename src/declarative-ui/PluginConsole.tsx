import { createSignal, onCleanup, untrack, type JSX } from "solid-js";
import { Dialog } from "@vantrel/plinthkit";
import { consoleMayRun, type ConsoleAccess, type ViewDescriptor } from "./consoleAccess";
import { DeclarativeView, type RunOptions } from "./DeclarativeView";
import { ErrorAlert } from "./ErrorAlert";
import { useDeclarativeMessages } from "./language";
import { cloneValue, type PathSegment } from "./model";
import { errorText } from "../tavix/rpcErrors";
import styles from "./DeclarativeUi.module.css";

export interface PluginConsoleProps {
  readonly descriptor: ViewDescriptor;
  readonly access: ConsoleAccess;
  readonly path: readonly PathSegment[];
  readonly configuration: unknown;
  readonly readonly?: boolean;
  readonly selectionLimit?: number;
  /** After closing with a kept selection. */
  readonly onSelect?: (items: readonly unknown[]) => void;
  /** After closing without one. */
  readonly onClose?: () => void;
}

/** A popup over one console of a plug-in or plant: a session of its own and its operations in order. */
export function PluginConsole(props: PluginConsoleProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const session = crypto.randomUUID();
  // A console is over one descriptor and its place, fixed at opening; its closing runs after its
  // owner may have let go of them.
  const { descriptor, access, path, configuration } = untrack(() => ({
    descriptor: props.descriptor,
    access: props.access,
    path: props.path.map(String),
    configuration: cloneValue(props.configuration),
  }));
  const [open, setOpen] = createSignal(true);
  const [selection, setSelection] = createSignal<readonly unknown[]>([]);
  const [pending, setPending] = createSignal(0);
  const [error, setError] = createSignal<string | null>(null);
  let disposed = false;
  let kept: readonly unknown[] | null = null;
  let queue: Promise<unknown> = Promise.resolve();
  const unavailable = (): Error => new Error(messages().discoveryUnavailable);
  const alive = (): boolean => !disposed && untrack(open);

  const invoke = (operation: string, input: unknown): Promise<unknown> => {
    if (!consoleMayRun(access, descriptor, operation)) return Promise.reject(unavailable());
    const call = (): Promise<unknown> =>
      access.invoke(session, descriptor, path, configuration, operation, input);
    if (operation === "close") return call();
    // One operation at a time; a turn that comes after the console went away runs nothing.
    const turn = queue.then(() => {
      if (!alive()) throw unavailable();
      return call();
    });
    queue = turn.catch(() => undefined);
    return turn;
  };

  const run = async (operation: string, input: unknown, options: RunOptions): Promise<unknown> => {
    const foreground = options.background !== true;
    if (foreground) {
      setPending((count) => count + 1);
      setError(null);
    }
    try {
      const answer = await invoke(operation, input);
      return alive() ? answer : undefined;
    } catch (failure) {
      if (alive()) setError(errorText(failure));
      return undefined;
    } finally {
      if (foreground) setPending((count) => count - 1);
    }
  };

  onCleanup(() => {
    disposed = true;
    void invoke("close", {}).catch(() => undefined);
  });

  const selectionTitle = (): string | undefined =>
    typeof descriptor.selectionTitle === "string" ? descriptor.selectionTitle : undefined;
  const offersSelection = (): boolean => props.readonly !== true && selectionTitle() !== undefined;
  const saveLabel = (): string =>
    selection().length > 1
      ? `${messages().add} (${selection().length})`
      : (selectionTitle() ?? messages().add);

  return (
    <Dialog
      isOpen={open()}
      onOpenChange={(next) => !next && setOpen(false)}
      onAfterClose={() => {
        if (kept !== null) props.onSelect?.(kept);
        else props.onClose?.();
      }}
      title={typeof descriptor.title === "string" ? descriptor.title : undefined}
      size="large"
      defaultHeight="44rem"
      contentLifetime="destroy"
      onSave={
        offersSelection()
          ? () => {
              kept = selection();
              setOpen(false);
            }
          : undefined
      }
      saveIcon="add"
      saveLabel={saveLabel()}
      saveDisabled={pending() > 0 || selection().length === 0}
    >
      <div class={styles.consoleBody}>
        <DeclarativeView
          descriptor={descriptor}
          run={run}
          canRun={(operation) => consoleMayRun(access, descriptor, operation)}
          busy={pending() > 0}
          active={open()}
          readonly={props.readonly}
          selectionDisabled={!offersSelection()}
          selectionLimit={props.selectionLimit}
          onSelection={(items) => setSelection(items)}
        />
        <ErrorAlert text={error()} />
      </div>
    </Dialog>
  );
}
