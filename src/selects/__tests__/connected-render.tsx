import { render } from "@solidjs/testing-library";
import { onCleanup, type JSX } from "solid-js";
import {
  createConnection,
  itITMessages,
  LocaleProvider,
  OverlayHost,
  QueryClient,
  QueryClientProvider,
  type ConnectionSession,
} from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { ConnectionProvider } from "../../tavix/connection";
import { fakeClient } from "../../tavix/__tests__/hookHarness";

/** Renders a view in Italian under a query client and a connection whose client is a stand-in. */
export function renderConnected(view: () => JSX.Element): { queryClient: QueryClient } {
  const queryClient = new QueryClient();
  render(() => {
    onCleanup(() => queryClient.dispose());
    const connection = createConnection<TavixClient>({
      connect: () =>
        Promise.resolve<ConnectionSession<TavixClient>>({
          client: fakeClient("lookups"),
          closed: new Promise(() => undefined),
          close: () => undefined,
        }),
      retryPolicy: () => null,
    });
    return (
      <LocaleProvider messages={itITMessages}>
        <QueryClientProvider client={queryClient}>
          <ConnectionProvider connection={connection}>
            <OverlayHost>{view()}</OverlayHost>
          </ConnectionProvider>
        </QueryClientProvider>
      </LocaleProvider>
    );
  });
  return { queryClient };
}
