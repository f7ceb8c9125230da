// The customer list as the "Clienti" page reads it (the same stream and data columns, no filter), or the
// customer select's rows as the order form builds them (`?read=select`), for the registries benchmark.
import { createEffect, createSignal, Show, type JSX } from "solid-js";
import { api } from "../../../src/tavix-api";
import type { CustomerListRowView } from "../../../src/tavix-api/types";
import { tableStreamDescriptor } from "../../../src/tavix/callDescriptor";
import { useTavixConnection } from "../../../src/tavix/connection";
import { toOption } from "../../../src/tavix/wire";
import { useTableStream } from "../../../src/tables/useTableStream";
import { VantrelVirtualTable } from "../../../src/tables/VantrelVirtualTable";
import { customerColumnDisplay, customerDataColumns } from "../../../src/modules/clienti/Clienti";
import { useCustomerLookup } from "../../../src/modules/clienti/customerLookups";
import { fixtureParams, mountLoggedIn, timeStream, type StreamTimes } from "../../peer/loggedInFixture";

// At most this long for the page to fall idle after the login.
const IDLE_WAIT_MS = 2_000;

/** What the benchmark reads back (times in ms of `performance.now()`). */
const times: StreamTimes & { startedAt?: number; failed?: string } = {};
Object.assign(window, { __customers: times });

/** The list: from its first page shown to its last page stored. */
function CustomerList(): JSX.Element {
  const [source] = useTableStream(
    () => tableStreamDescriptor(api.clienti_main_page.get_clienti, "", toOption<number>(null)),
    () => 0,
    "clienti",
  );
  timeStream(source, times);
  return (
    <VantrelVirtualTable<CustomerListRowView>
      source={source}
      columns={customerDataColumns}
      columnsDisplayProps={[...customerColumnDisplay]}
      sticky
    />
  );
}

/** The select's rows, through the customer select's own lookup: from its mounting to the rows indexed. */
function CustomerSelectRows(): JSX.Element {
  times.startedAt = performance.now();
  const lookup = useCustomerLookup();
  createEffect(() => {
    const state = lookup.state();
    if (state.status === "error") times.failed = String(state.error);
    if (state.status !== "ready" || times.allRowsAt !== undefined) return;
    const [rows, index] = state.value.items;
    // A search the select would run, so that nothing of the index is left for later.
    if (index.search("farmacia").length === 0) times.failed = "no row found by its name";
    times.total = rows.length;
    times.allRowsAt = performance.now();
  });
  return null;
}

/** The select, mounted once the session is up and the page's own start-up reads are done, as a form opens. */
function LaterSelect(): JSX.Element {
  const connection = useTavixConnection();
  const [settled, setSettled] = createSignal(false);
  createEffect(() => {
    if (connection.client() && connection.sessionSignal())
      requestIdleCallback(() => setSettled(true), { timeout: IDLE_WAIT_MS });
  });
  return <Show when={settled()}>{<CustomerSelectRows />}</Show>;
}

await mountLoggedIn(() => (fixtureParams().get("read") === "select" ? <LaterSelect /> : <CustomerList />));
