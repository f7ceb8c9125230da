import { createEffect, onCleanup, untrack, type JSX } from "solid-js";
import { useQueryClient } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { api } from "../tavix-api";
import { serverQueryTag } from "../tavix/serverQueryKey";
import { useTavixConnection } from "../tavix/connection";
import { mapSeq, wireText } from "../tavix/wire";
import { startErrorReporter } from "./errorReporter";
import { startFileServerCookie } from "./fileServerCookie";
import type { InvalidationCoordinator } from "./invalidationCoordinator";
import { startInvalidationListener, type InvalidationStream } from "./invalidationListener";

/** Runs `start` for every client of the connection and stops it when the client goes. */
function useEachClient(start: (client: TavixClient, signal: AbortSignal) => () => void): void {
  const connection = useTavixConnection();
  createEffect(() => {
    const client = connection.client();
    const signal = connection.sessionSignal();
    if (!client || !signal) return;
    const stop = untrack(() => start(client, signal));
    onCleanup(stop);
  });
}

export function FileServerCookieKeeper(): JSX.Element {
  useEachClient((client, signal) =>
    startFileServerCookie(
      () => client.withSignal(signal, () => api.utils_fileserver.login()).then(wireText),
      (cookie) => {
        document.cookie = cookie;
      },
    ),
  );
  return null;
}

export function ErrorReporter(): JSX.Element {
  useEachClient((client, signal) =>
    startErrorReporter(window, (message, details) =>
      client.withSignal(signal, () => api.utils_error_reporting.report_error(message, details)),
    ),
  );
  return null;
}

async function openInvalidations(client: TavixClient, signal: AbortSignal): Promise<InvalidationStream> {
  const { stream } = await client.withSignal(signal, () => api.events.invalidations());
  async function* events() {
    for await (const event of stream) {
      yield {
        sequence: event.sequence,
        actorUserId: event.actor_user_id,
        domains: mapSeq(event.domains, (domain) => wireText(domain)),
      };
    }
  }
  return { events: events(), cancel: () => void stream.cancel().catch(() => undefined) };
}

/** Keeps the query cache in step with the server's invalidation events. */
export function InvalidationListener(props: { coordinator: InvalidationCoordinator }): JSX.Element {
  const connection = useTavixConnection();
  const queryClient = useQueryClient();
  createEffect(() => {
    const state = connection.state();
    untrack(() => {
      if (state.phase === "retrying" && state.failure.kind === "disconnect") {
        queryClient.invalidate({ tags: [serverQueryTag] }, { refetchActive: false });
      }
      if (state.phase !== "connected") return;
      let ended = false;
      let stop: (() => void) | undefined;
      onCleanup(() => {
        ended = true;
        stop?.();
      });
      const listen = (): void => {
        if (ended || state.signal.aborted) return;
        props.coordinator.setGeneration(state.generation);
        const client = state.client;
        stop = startInvalidationListener({
          open: () => openInvalidations(client, state.signal),
          queryClient,
          coordinator: props.coordinator,
        });
      };
      // After a reconnection the whole cache is refreshed first: events of the new stream, and the
      // broadcast waits they settle, then apply to fresh data.
      if (state.generation > 1) {
        void queryClient
          .invalidateAndWait({ tags: [serverQueryTag] })
          .catch(() => undefined)
          .then(listen);
      } else {
        listen();
      }
    });
  });
  return null;
}
