import { createEffect, createSignal, onCleanup, Show, untrack, type Accessor, type JSX } from "solid-js";
import { Button, Popup, useCurrentWindow, useMessages } from "@vantrel/plinthkit";
import { usePermissions } from "../remote-services";
import { api } from "../tavix-api";
import { useTavixConnection } from "../tavix/connection";
import { presentRpcError } from "../tavix/rpcErrors";
import { decodeDocument, encodeDocument, type DocumentSource } from "../tavix/runtime-document";
import { declaredOperations, type ViewDescriptor } from "./consoleAccess";
import { DeclarativeView, type SubmitAction } from "./DeclarativeView";
import { asRecord, canInvokeOperation, cloneValue, isObject } from "./model";

export type ScriptFormPhase = "pending" | "form" | "complete" | "cancelled" | "failed";

/** A script form session as the server describes it. */
export interface ScriptFormSession {
  readonly id: string;
  /** Exact: versions run beyond 2^53. */
  readonly version: bigint;
  readonly phase: string;
  readonly view: ViewDescriptor | undefined;
  readonly title: string;
}

export interface ScriptFormController {
  readonly session: Accessor<ScriptFormSession | null>;
  readonly busy: Accessor<boolean>;
  /** Opens a session with the call `start` performs; ignored while busy, with a session or after closing. */
  readonly open: (start: () => Promise<DocumentSource>) => Promise<void>;
  readonly run: (operation: string, value: unknown) => Promise<void>;
  readonly cancel: () => Promise<void>;
  readonly canRun: (operation: string) => boolean;
}

export const DEFAULT_SCRIPT_FORM_TITLE = "Avvio produzione";

/** A session document as a plain session; a malformed document fails as the codec says. */
export function readSession(document: DocumentSource): ScriptFormSession {
  const root = asRecord(decodeDocument(document));
  const version = root.version;
  return {
    id: typeof root.id === "string" ? root.id : "",
    version: typeof version === "bigint" ? version : BigInt(typeof version === "number" ? version : 0),
    phase: typeof root.phase === "string" ? root.phase : "",
    // The popup's view lives longer than the message it came in.
    view: isObject(root.view) ? (cloneValue(root.view) as ViewDescriptor) : undefined,
    title: typeof root.title === "string" ? root.title : "",
  };
}

/**
 * The controller of the script form sessions of one window: it opens a session, advances a pending
 * one, submits the form's operations and cancels what is left when the window closes.
 */
export function useScriptForm(onComplete: () => void): ScriptFormController {
  const connection = useTavixConnection();
  const permissions = usePermissions();
  const currentWindow = useCurrentWindow();
  const [session, setSession] = createSignal<ScriptFormSession | null>(null);
  const [busy, setBusy] = createSignal(false);
  let runNumber = 0;
  let closed = false;

  // Calls run under the connection's signal: closing the window must not abort them, since the
  // answer of an open is what lets the session be cancelled.
  const underConnection = <T,>(call: () => Promise<T>): Promise<T> => {
    const client = connection.client();
    const signal = connection.sessionSignal();
    return client && signal ? client.withSignal(signal, call) : call();
  };

  const canRun = (operation: string): boolean => {
    const view = session()?.view;
    const declared = view
      ? declaredOperations(view).find((candidate) => candidate.id === operation)
      : undefined;
    return declared === undefined || canInvokeOperation(permissions.impianti, declared.access);
  };

  const apply = (next: ScriptFormSession, current: number): void => {
    if (closed || current !== runNumber) return;
    if (next.phase === "complete") {
      setSession(null);
      onComplete();
    } else if (next.phase === "cancelled") setSession(null);
    else setSession(next);
  };

  const cancelOnServer = (id: string): Promise<void> =>
    underConnection(() => api.runtime_agents.form_cancel(id));

  const run = async (operation: string, value: unknown): Promise<void> => {
    const current = untrack(session);
    if (!current || closed || untrack(busy) || !untrack(() => canRun(operation))) return;
    const number = ++runNumber;
    setBusy(true);
    try {
      const answer = await underConnection(() =>
        api.runtime_agents.form_submit(current.id, current.version, operation, encodeDocument(value)),
      );
      apply(readSession(answer), number);
    } catch (error) {
      if (number !== runNumber || closed) return;
      setSession(null);
      presentRpcError(error);
    } finally {
      if (number === runNumber) setBusy(false);
    }
  };

  const open = async (start: () => Promise<DocumentSource>): Promise<void> => {
    if (untrack(busy) || untrack(session) || closed) return;
    const number = ++runNumber;
    setBusy(true);
    let opened: ScriptFormSession;
    try {
      opened = readSession(await underConnection(start));
    } catch (error) {
      if (number === runNumber && !closed) {
        setBusy(false);
        presentRpcError(error);
      }
      return;
    }
    if (closed || number !== runNumber) {
      if (opened.phase !== "complete" && opened.phase !== "cancelled")
        await cancelOnServer(opened.id).catch((error: unknown) => presentRpcError(error));
      return;
    }
    apply(opened, number);
    setBusy(false);
    if (opened.phase === "pending") await run("start", null);
  };

  const cancel = async (): Promise<void> => {
    const number = ++runNumber;
    const current = untrack(session);
    setBusy(true);
    try {
      if (current) await cancelOnServer(current.id);
      if (number === runNumber || closed) setSession(null);
    } catch (error) {
      if (current) setSession({ ...current, phase: "failed", view: undefined });
      presentRpcError(error);
    } finally {
      if (number === runNumber) setBusy(false);
    }
  };

  const close = (): void => {
    if (closed) return;
    closed = true;
    void cancel();
  };
  const removeHook = currentWindow?.onBeforeClose(close);
  onCleanup(() => {
    removeHook?.();
    close();
  });

  return Object.freeze({ session, busy, open, run, cancel, canRun });
}

/** The popup of a script form: the session's view while it asks for input. */
export function ScriptForm(props: { readonly form: ScriptFormController }): JSX.Element {
  const messages = useMessages();
  // The last "form" session stays shown while the popup closes.
  const [shown, setShown] = createSignal<ScriptFormSession | null>(null);
  const [action, setAction] = createSignal<SubmitAction | undefined>(undefined);
  const open = (): boolean => props.form.session()?.phase === "form";
  createEffect(() => {
    const current = props.form.session();
    if (current?.phase === "form") setShown(current);
  });
  const session = (): ScriptFormSession | null => (open() ? props.form.session() : shown());
  return (
    <Popup
      isOpen={open()}
      onOpenChange={(next) => {
        if (!next) void props.form.cancel();
      }}
      title={session()?.title || DEFAULT_SCRIPT_FORM_TITLE}
      size="medium"
      closeOnBackdropClick={false}
      closeLabel={messages.accessibility.close}
      footer={
        <Show when={action()}>
          {(submit) => (
            <Button
              icon={submit().icon ?? "save"}
              disabled={props.form.busy()}
              loading={props.form.busy()}
              onClick={() => void submit().run()}
            >
              {submit().title ?? messages.accessibility.save}
            </Button>
          )}
        </Show>
      }
    >
      <Show when={session()?.view} keyed>
        {(view) => (
          <DeclarativeView
            descriptor={view}
            canRun={props.form.canRun}
            busy={props.form.busy()}
            run={async (operation, input) => {
              await props.form.run(operation, input);
              return undefined;
            }}
            onSaveChange={setAction}
          />
        )}
      </Show>
    </Popup>
  );
}
