import { createSignal, type JSX } from "solid-js";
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
import { useClassificationHierarchy } from "../../classification";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { toOption } from "../../tavix/wire";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { ArticlesTab, ARTICLES_TAG, BelowStockTab, StockTab } from "./articleLists";
import { NuovoArticolo } from "./FormArticolo";
import { TabBox } from "./listFilters";
import { RettificaGiacenza } from "./RettificaGiacenza";
import { RettificaGiacenzaDaFile } from "./RettificaGiacenzaDaFile";

const TITLE = "Articoli";

/** Whether the section is offered, and the window's guard. */
export const canOpenArticoli = (p: PermissionTree): boolean => p.articoli.LIST;

function PageAction(props: {
  label: string;
  icon: string;
  enabled: boolean;
  window?: WindowBuilder<undefined>;
}): JSX.Element {
  const manager = useWindowManager();
  return (
    <Button
      icon={props.icon}
      disabled={!props.enabled || props.window === undefined}
      onMouseEnter={() => props.window && manager.runPrefetch(props.window)}
      onClick={() => props.window && manager.open(props.window)}
    >
      {props.label}
    </Button>
  );
}

function ArticoliPage(): JSX.Element {
  const p = usePermissions();
  // One tree for the three tabs.
  const hierarchy = useClassificationHierarchy();
  const [tab, setTab] = createSignal(0);
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions>
        <PageAction
          label="Nuovo articolo"
          icon="add"
          enabled={p.articoli.FORM_INSERT}
          window={NuovoArticolo}
        />
        <PageAction
          label="Rettifica giacenza"
          icon="box_edit"
          enabled={p.articoli.RETTIFICA}
          window={RettificaGiacenza}
        />
        <PageAction
          label="Rettifica giacenza da file"
          icon="file_open"
          enabled={p.articoli.RETTIFICA_MASSIVA}
          window={RettificaGiacenzaDaFile}
        />
        <PageAction label="Spostamento di magazzino" icon="local_shipping" enabled={false} />
      </PageActions>
      <PageSection>
        <TabBox>
          <Tabs tabs={["Articoli", "Giacenze", "Sotto scorta"]} selectedIndex={tab()} onChange={setTab} />
        </TabBox>
      </PageSection>
      <SlideView current={tab()}>
        {[
          () => <ArticlesTab hierarchy={hierarchy} />,
          () => <StockTab hierarchy={hierarchy} />,
          () => <BelowStockTab hierarchy={hierarchy} />,
        ]}
      </SlideView>
    </Page>
  );
}

/** The articles area's section page. */
export const Articoli = defineAppWindow({
  title: TITLE,
  guard: canOpenArticoli,
  args: noArguments,
  page: ArticoliPage,
  prefetch: () =>
    prefetchTableStream(
      () =>
        tableStreamDescriptor(
          api.articoli_main_page.get_articoli,
          toOption<number>(null),
          toOption<string>(null),
        ),
      undefined,
      0,
      ARTICLES_TAG,
    ),
});
