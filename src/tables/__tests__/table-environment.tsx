import type { JSX } from "solid-js";
import { fireEvent, screen, type render } from "@solidjs/testing-library";
import { createConnection, createQueryClient, QueryClientProvider } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { fakeClient } from "../../tavix/__tests__/hookHarness";
import { ConnectionProvider } from "../../tavix/connection";

/** The providers the application puts around every screen, with a connection that opens at once. */
export function withEnvironment(view: () => JSX.Element, enabled = true) {
  return () => {
    const connection = createConnection<TavixClient>({
      enabled,
      connect: async () => ({
        client: fakeClient("c"),
        closed: new Promise(() => undefined),
        close: () => undefined,
      }),
      retryPolicy: () => null,
    });
    return (
      <QueryClientProvider client={createQueryClient()}>
        <ConnectionProvider connection={connection}>{view()}</ConnectionProvider>
      </QueryClientProvider>
    );
  };
}

export const openExportMenu = async (view: ReturnType<typeof render>, entry: RegExp) => {
  fireEvent.click(view.getByRole("button", { name: "Export" }));
  fireEvent.click(await screen.findByRole("menuitem", { name: entry }));
};
