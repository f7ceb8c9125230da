// The "Ordini" list of the customer orders as its tab reads it (the same stream, data columns and total),
// unfiltered, in the sort order the address names (`order`), for the customer-orders benchmark.
import type { JSX } from "solid-js";
import { api } from "../../../src/tavix-api";
import type { CustomerOrderRowView } from "../../../src/tavix-api/types";
import { tableStreamDescriptor } from "../../../src/tavix/callDescriptor";
import { dateRangeArgument } from "../../../src/tavix/dateRange";
import { toOption } from "../../../src/tavix/wire";
import { formatMoney } from "../../../src/numbers/number-format";
import { useTableStream } from "../../../src/tables/useTableStream";
import { VantrelVirtualTable } from "../../../src/tables/VantrelVirtualTable";
import { orderColumnDisplay, orderDataColumns } from "../../../src/modules/ordini-da-cliente/OrdiniDaCliente";
import { fixtureParams, mountLoggedIn, timeStream, type StreamTimes } from "../../peer/loggedInFixture";

const order = Number(fixtureParams().get("order") ?? "0");

/** The stream's times, and the total once every row is in, read by the benchmark. */
const times: StreamTimes & { sum?: string } = {};
Object.assign(window, { __orders: times });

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
  timeStream(source, times, () => {
    times.sum = formatMoney(total());
  });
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

await mountLoggedIn(() => <OrdersList />);
