// The "Ordini" list of the customer orders as its tab reads it (the same stream, data columns and total),
// unfiltered, in the sort order the address names (`order`), for the customer-orders benchmark.
import { render } from "solid-js/web";
import { createEffect, on, onMount, type JSX } from "solid-js";
import {
  itITMessages,
  loadGlobalStyle,
  LocaleProvider,
  QueryClient,
  QueryClientProvider,
  ViewportProvider,
} from "@vantrel/plinthkit";
import { RemoteServices, type LoginPageProps } from "../../../src/remote-services";
import { api } from "../../../src/tavix-api";
import type { CustomerOrderRowView } from "../../../src/tavix-api/types";
import { tableStreamDescriptor } from "../../../src/tavix/callDescriptor";
import { dateRangeArgument } from "../../../src/tavix/dateRange";
import { toOption } from "../../../src/tavix/wire";
import { formatMoney } from "../../../src/numbers/number-format";
import { useTableStream } from "../../../src/tables/useTableStream";
import { VantrelVirtualTable } from "../../../src/tables/VantrelVirtualTable";
import { orderColumnDisplay, orderDataColumns } from "../../../src/modules/ordini-da-cliente/OrdiniDaCliente";

await loadGlobalStyle();

const params = new URLSearchParams(location.search);
const order = Number(params.get("order") ?? "0");

/** When the first rows showed and when the stream had stored its last page (ms), read by the benchmark. */
const times: { firstRowsAt?: number; allRowsAt?: number; total?: number; sum?: string } = {};
Object.assign(window, { __orders: times });

function AutoLogin(props: LoginPageProps): JSX.Element {
  onMount(() => void props.login(params.get("user") ?? "", params.get("password") ?? ""));
  return null;
}

function OrdersList(): JSX.Element {
  const [source, createTotal] = useTableStream(
    () =>
      tableStreamDescriptor(
        api.ordini_da_cliente_main_page.get_ordini,
        "",
        toOption<number>(null),
        toOption<number>(null),
        dateRangeArgument([null, null]),
      ),
    () => order,
    "ordini-da-cliente",
  );
  const total = createTotal((row) => row.taxable_total);
  createEffect(
    on(source, (shown) => {
      if (!shown || times.firstRowsAt !== undefined) return;
      times.firstRowsAt = performance.now();
      times.total = shown.initialPage.count;
      const last = Math.max(0, Math.ceil(shown.initialPage.count / shown.pageSize) - 1);
      void Promise.resolve(shown.loadPage(last, new AbortController().signal)).then(() => {
        times.allRowsAt = performance.now();
        times.sum = formatMoney(total());
      });
    }),
  );
  return (
    <VantrelVirtualTable<CustomerOrderRowView>
      source={source}
      columns={orderDataColumns}
      columnsDisplayProps={[...orderColumnDisplay]}
      sticky
      totals={[["Totale imponibile", () => formatMoney(total())]]}
    />
  );
}

render(
  () => (
    <ViewportProvider>
      <LocaleProvider messages={itITMessages}>
        <QueryClientProvider client={new QueryClient()}>
          <RemoteServices serverUrl={params.get("server") ?? ""} loginPage={AutoLogin}>
            <OrdersList />
          </RemoteServices>
        </QueryClientProvider>
      </LocaleProvider>
    </ViewportProvider>
  ),
  document.getElementById("root") as HTMLElement,
);
