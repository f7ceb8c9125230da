import { createSignal, Show, type Accessor, type JSX } from "solid-js";
import { DeleteConfirm, IconButton, notify, useWindowManager, type WindowBuilder } from "@vantrel/plinthkit";
import { useBroadcastMutation } from "../remote-services";
import { errorText, presentRpcError } from "../tavix/rpcErrors";

/** A list row's icon button that opens a window with the row's arguments, prefetching it when pointed at. */
export function OpenButton<A>(props: {
  label: string;
  icon: string;
  color: "text" | "primary";
  window: WindowBuilder<A>;
  args: A;
}): JSX.Element {
  const manager = useWindowManager();
  return (
    <IconButton
      icon={props.icon}
      color={props.color}
      variant="link"
      title={props.label}
      aria-label={props.label}
      onMouseEnter={() => manager.runPrefetch(props.window, props.args)}
      onClick={() => manager.open(props.window, props.args)}
    />
  );
}

/**
 * The row a cell showed when its confirmation opened: a list's row element shows other rows as the list is
 * read again, and the confirmation must name and act on the row it was opened for. Until one opens, the
 * cell's row.
 */
export function createRowAtOpen<T>(row: Accessor<T>): {
  readonly open: () => void;
  readonly row: Accessor<T>;
} {
  const [opened, setOpened] = createSignal<{ readonly value: T } | null>(null);
  return { open: () => setOpened({ value: row() }), row: () => (opened() ?? { value: row() }).value };
}

/** A danger icon button that deletes only once its confirmation is accepted. */
export function ConfirmedDelete(props: {
  label: string;
  title: string;
  content: string;
  disabled?: boolean;
  confirm: () => unknown;
  /** Runs when the button is pressed, as the confirmation opens. */
  onOpen?: () => void;
}): JSX.Element {
  return (
    <DeleteConfirm
      title={props.title}
      content={props.content}
      disabled={props.disabled}
      confirm={() => props.confirm()}
      trigger={(ref) => (
        <IconButton
          ref={ref}
          icon="delete"
          color="danger"
          variant="link"
          title={props.label}
          aria-label={props.label}
          disabled={props.disabled}
          onClick={() => props.onOpen?.()}
        />
      )}
    />
  );
}

/** How long a delete's failure notice stays on screen. */
export const DELETE_FAILURE_NOTICE_MS = 5_000;

/**
 * A row's delete behind its confirmation (titled as the button), run as a broadcast mutation on
 * `domain`, so that it resolves once the lists were told. A failure is either a danger notice that
 * closes the confirmation ("notice"), or ("report") presented with the confirmation kept open and the
 * row in place, and handed to the uncaught-error report.
 */
export function BroadcastDelete(props: {
  label: string;
  content: string;
  domain: string;
  /** The delete call, or null while it cannot be made (no connection). */
  call: (() => Promise<unknown>) | null;
  failure: "notice" | "report";
}): JSX.Element {
  const runBroadcast = useBroadcastMutation();
  // A list's row element shows other rows as the list moves: the call is the one of the row whose
  // button opened the confirmation.
  let opened: (() => Promise<unknown>) | null = null;
  const remove = async (): Promise<void> => {
    const call = props.call === null ? null : opened;
    if (!call) return;
    try {
      await runBroadcast([props.domain], call);
    } catch (error) {
      if (props.failure === "notice") {
        notify({
          text: errorText(error),
          type: "danger",
          showCloseButton: true,
          closeTimeout: DELETE_FAILURE_NOTICE_MS,
        });
        return;
      }
      presentRpcError(error);
      void Promise.reject(error);
      throw error;
    }
  };
  return (
    <ConfirmedDelete
      label={props.label}
      title={props.label}
      content={props.content}
      disabled={props.call === null}
      confirm={remove}
      onOpen={() => (opened = props.call)}
    />
  );
}

/** Delete, view and edit of a list row, in this order, each where allowed. */
export function DeleteViewEditActions<A>(props: {
  args: A;
  remove: { allowed: boolean } & Parameters<typeof BroadcastDelete>[0];
  view: { allowed: boolean; window: WindowBuilder<A> };
  edit: { allowed: boolean; window: WindowBuilder<A> };
}): JSX.Element {
  return (
    <div class="d-flex">
      <Show when={props.remove.allowed}>
        <BroadcastDelete
          label={props.remove.label}
          content={props.remove.content}
          domain={props.remove.domain}
          call={props.remove.call}
          failure={props.remove.failure}
        />
      </Show>
      <Show when={props.view.allowed}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={props.view.window}
          args={props.args}
        />
      </Show>
      <Show when={props.edit.allowed}>
        <OpenButton
          label="Modifica"
          icon="edit"
          color="primary"
          window={props.edit.window}
          args={props.args}
        />
      </Show>
    </div>
  );
}
