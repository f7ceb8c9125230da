import { createComputed, createSignal, onCleanup, untrack, type Accessor } from "solid-js";
import { hashQueryKey } from "@vantrel/plinthkit";
import { endpointMetadata, type EndpointFunction } from "./callDescriptor";
import { useTavixConnection } from "./connection";
import { presentRpcError } from "./rpcErrors";

/** The endpoint function while the connection has a client, else null (buttons disable on null). */
export function useConnectedCall<F extends EndpointFunction>(fn: F): Accessor<F | null> {
  endpointMetadata(fn);
  const connection = useTavixConnection();
  return () => (connection.client() ? fn : null);
}

/** An uncached read for edit forms: the last result, or null while loading or after a failure. */
export function useDirectCall<F extends EndpointFunction>(
  fn: F,
  args: Accessor<Parameters<F>>,
): Accessor<Awaited<ReturnType<F>> | null> {
  const call = useConnectedCall(fn);
  const connection = useTavixConnection();
  const [value, setValue] = createSignal<Awaited<ReturnType<F>> | null>(null);
  let succeeded: string | null = null;
  let inFlight: string | null = null;
  let run: AbortController | null = null;

  createComputed(() => {
    const connected = call();
    const list = args();
    if (!connected) return;
    const key = hashQueryKey(list);
    if (key === succeeded || key === inFlight) return;
    untrack(() => {
      run?.abort();
      const controller = new AbortController();
      run = controller;
      inFlight = key;
      setValue(null);
      const client = connection.client();
      const session = connection.sessionSignal();
      const signal = session ? AbortSignal.any([controller.signal, session]) : controller.signal;
      const start = (): Promise<unknown> => connected(...list);
      const pending = client ? client.withSignal(signal, start) : start();
      pending.then(
        (result) => {
          if (run !== controller) return;
          run = null;
          inFlight = null;
          succeeded = key;
          setValue(() => result as Awaited<ReturnType<F>>);
        },
        (error: unknown) => {
          if (run !== controller) return;
          run = null;
          inFlight = null;
          succeeded = null;
          setValue(null);
          presentRpcError(error);
        },
      );
    });
  });
  onCleanup(() => {
    run?.abort();
    run = null;
  });
  return value;
}
