import { createMemo, createSignal, type JSX } from "solid-js";
import {
  Button,
  Page,
  PageActions,
  PageSection,
  SlideView,
  Tabs,
  useWindowManager,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { idLabelPairs } from "../../selects/applicationSelects";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { TabBox } from "../articoli/listFilters";
import { OrdineDiProduzione } from "./OrdineDiProduzione";
import {
  CompletedTab,
  InProgressTab,
  OrdersTab,
  QualityControlTab,
  type PlantItems,
} from "./productionLists";

const TITLE = "Produzione";

/** Whether the section is offered, and the window's guard. */
export const canOpenProduzione = (p: PermissionTree): boolean => p.produzione.LIST;

function ProduzionePage(): JSX.Element {
  const p = usePermissions();
  const manager = useWindowManager();
  const [tab, setTab] = createSignal(0);
  const [plants] = useCachedServerQuery(() => callDescriptor(api.general.get_impianti));
  const plantItems = createMemo((): PlantItems => {
    const reply = plants();
    return [[null, "Tutti"], ...(reply ? idLabelPairs(reply) : [])];
  });
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions>
        <Button
          icon="add"
          disabled={!p.produzione.ORDINE_DI_PRODUZIONE}
          onMouseEnter={() => manager.runPrefetch(OrdineDiProduzione)}
          onClick={() => manager.open(OrdineDiProduzione)}
        >
          Nuovo ordine di produzione
        </Button>
      </PageActions>
      <PageSection>
        <TabBox>
          <Tabs
            tabs={[
              "Ordini di produzione",
              "Produzioni in corso",
              "Controllo qualità finale in corso",
              "Produzioni effettuate",
            ]}
            selectedIndex={tab()}
            onChange={setTab}
          />
        </TabBox>
      </PageSection>
      <SlideView current={tab()}>
        {[
          () => <OrdersTab plants={plantItems()} />,
          () => <InProgressTab plants={plantItems()} />,
          () => <QualityControlTab plants={plantItems()} />,
          () => <CompletedTab plants={plantItems()} />,
        ]}
      </SlideView>
    </Page>
  );
}

/** The production section page. */
export const Produzione = defineAppWindow({
  title: TITLE,
  guard: canOpenProduzione,
  args: noArguments,
  page: ProduzionePage,
});
