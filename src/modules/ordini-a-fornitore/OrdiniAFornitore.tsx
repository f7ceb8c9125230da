import type { JSX } from "solid-js";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { OPEN_DATE_RANGE, dateRangeArgument } from "../../tavix/dateRange";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { toOption } from "../../tavix/wire";
import { defineAppWindow, PendingPage } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

const TITLE = "Ordini a fornitore";

/** Whether the section is offered, and the window's guard: its order tabs or its receipt tabs. */
export const canOpenOrdiniAFornitore = (p: PermissionTree): boolean =>
  p.fornitori.ordini.LIST || p.fornitori.carico.LIST;

function OrdiniAFornitorePage(): JSX.Element {
  return <PendingPage title={TITLE} />;
}

/** The supplier orders' section page, with the orders and the receipts. */
export const OrdiniAFornitore = defineAppWindow({
  title: TITLE,
  guard: canOpenOrdiniAFornitore,
  args: noArguments,
  page: OrdiniAFornitorePage,
  prefetch: (_args, permissions) => {
    // The first tab lists the open orders; a user with only the receipt tabs does not start it.
    if (!permissions.fornitori.ordini.LIST) return;
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.ordini_a_fornitore_main_page.get_ordini,
          toOption(false),
          "",
          dateRangeArgument(OPEN_DATE_RANGE),
        ),
      undefined,
      0,
      "ordini-a-fornitore",
    );
  },
});
