import { createComputed, createSignal, Show, type JSX } from "solid-js";
import {
  Button,
  Page,
  PageActions,
  PageSection,
  SlideView,
  Tabs,
  useWindowManager,
  type WindowBuilder,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { OPEN_DATE_RANGE, dateRangeArgument } from "../../tavix/dateRange";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { toOption } from "../../tavix/wire";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import { InsertCaricoOrdineAFornitore } from "./FormCaricoOrdineAFornitore";
import { NuovoOrdineAFornitore } from "./FormOrdineAFornitore";
import { ORDERS_TAG, OrderedArticlesTab, OrdersTab, ProposalsTab } from "./orderLists";
import { ReceivedArticlesTab, ReceiptsTab } from "./receiptLists";
import { tabAfterPermissions, tabLabels, type SectionAccess } from "./sectionTabs";

const TITLE = "Ordini a fornitore";

/** Whether the section is offered, and the window's guard: its order tabs or its receipt tabs. */
export const canOpenOrdiniAFornitore = (p: PermissionTree): boolean =>
  p.fornitori.ordini.LIST || p.fornitori.carico.LIST;

function PageAction<A>(props: {
  label: string;
  icon: string;
  enabled: boolean;
  window: WindowBuilder<A>;
  args: A;
}): JSX.Element {
  const manager = useWindowManager();
  return (
    <Button
      icon={props.icon}
      disabled={!props.enabled}
      onMouseEnter={() => manager.runPrefetch(props.window, props.args)}
      onClick={() => manager.open(props.window, props.args)}
    >
      {props.label}
    </Button>
  );
}

function OrdiniAFornitorePage(): JSX.Element {
  const p = usePermissions();
  const access = (): SectionAccess => ({
    orders: p.fornitori.ordini.LIST,
    receipts: p.fornitori.carico.LIST,
  });
  const [tab, setTab] = createSignal(0);
  // Before the slide view exists, so that it starts on the tab the flags give.
  createComputed(() => setTab((selected) => tabAfterPermissions(selected, access())));
  const held = (present: boolean, content: () => JSX.Element) => () => (
    <Show when={present}>{content()}</Show>
  );
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions>
        <PageAction
          label="Nuovo ordine a fornitore"
          icon="add"
          enabled={p.fornitori.ordini.FORM_INSERT}
          window={NuovoOrdineAFornitore}
          args={{}}
        />
        <PageAction
          label="Carico articoli"
          icon="forklift"
          enabled={p.fornitori.carico.FORM_INSERT}
          window={InsertCaricoOrdineAFornitore}
          args={undefined}
        />
      </PageActions>
      <PageSection>
        <TabBox>
          <Tabs tabs={tabLabels(access())} selectedIndex={tab()} onChange={setTab} />
        </TabBox>
      </PageSection>
      <SlideView current={tab()}>
        {[
          held(access().orders, () => <OrdersTab />),
          held(access().orders, () => <OrderedArticlesTab />),
          held(access().orders, () => <ProposalsTab />),
          held(access().receipts, () => <ReceiptsTab />),
          held(access().receipts, () => <ReceivedArticlesTab />),
        ]}
      </SlideView>
    </Page>
  );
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
      ORDERS_TAG,
    );
  },
});
