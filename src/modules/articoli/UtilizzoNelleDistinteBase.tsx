import { createSignal, For, getOwner, type JSX } from "solid-js";
import {
  IconButton,
  Page,
  useWindowManager,
  type TableColumns,
  type WindowBuilder,
} from "@vantrel/plinthkit";
import { formatQuantity } from "../../numbers/quantity";
import { actionColumnDisplay, usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { BomUsageRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { defineSortCodes } from "../../tables/sortCodes";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { withContexts } from "./cellContexts";
import { ModificaArticolo, VisualizzaArticolo } from "./FormArticolo";

const TITLE = "Utilizzo nelle distinte base";
const TAG = "articoli";

export const whereUsedSortCodes = defineSortCodes({
  qta: 4,
  codice: 6,
  descrizione: 8,
  formato_flacone: 10,
  pezzi_per_blister: 12,
});

const sorted = { sortable: true, resizable: true } as const;

const dataColumns: TableColumns<BomUsageRowView> = {
  qta: { title: "QTA", text: (row) => formatQuantity(row.quantity), align: "right", ...sorted },
  codice: { title: "Codice", data: "code", ...sorted },
  descrizione: { title: "Descrizione", data: "description", ...sorted },
  formato_flacone: {
    title: "Formato flacone",
    text: (row) => formatQuantity(row.bottle_size),
    align: "right",
    ...sorted,
  },
  pezzi_per_blister: {
    title: "Pezzi per blister",
    text: (row) => formatQuantity(row.pieces_per_blister),
    align: "right",
    ...sorted,
  },
};

interface OpenAction {
  readonly label: string;
  readonly icon: string;
  readonly color: "text" | "primary";
  readonly window: WindowBuilder<{ idArticolo: number }>;
}

/** View and edit the article whose bill uses the inspected one. */
function UsingArticleActions(props: { row: () => BomUsageRowView }): JSX.Element {
  const p = usePermissions();
  const manager = useWindowManager();
  const actions = (): OpenAction[] => [
    ...(p.articoli.FORM_GET_DATA
      ? [{ label: "Visualizza", icon: "visibility", color: "text", window: VisualizzaArticolo } as const]
      : []),
    ...(p.articoli.FORM_GET_DATA && p.articoli.FORM_UPDATE
      ? [{ label: "Modifica", icon: "edit", color: "primary", window: ModificaArticolo } as const]
      : []),
  ];
  return (
    <div class="d-flex">
      <For each={actions()}>
        {(action) => (
          <IconButton
            icon={action.icon}
            color={action.color}
            variant="link"
            title={action.label}
            aria-label={action.label}
            onMouseEnter={() => manager.runPrefetch(action.window, { idArticolo: props.row().id })}
            onClick={() => manager.open(action.window, { idArticolo: props.row().id })}
          />
        )}
      </For>
    </div>
  );
}

function UtilizzoNelleDistinteBasePage(props: { args: { idArticolo: number } }): JSX.Element {
  const p = usePermissions();
  const owner = getOwner();
  const [order, setOrder] = createSignal(0);
  const [source] = useTableStream(
    () =>
      tableStreamDescriptor(api.articoli_main_page.get_utilizzo_nelle_distinte_base, props.args.idArticolo),
    order,
    TAG,
  );
  const columns: TableColumns<BomUsageRowView> = {
    ...dataColumns,
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => withContexts(owner, () => <UsingArticleActions row={cell.row} />),
    },
  };
  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <VantrelVirtualTable<BomUsageRowView>
        source={source}
        columns={columns}
        columnsDisplayProps={[
          { key: "qta", width: "6rem" },
          { key: "codice", width: "10rem" },
          { key: "descrizione", width: 1 },
          { key: "formato_flacone", width: "8rem" },
          { key: "pezzi_per_blister", width: "8rem" },
          {
            key: "buttons",
            ...actionColumnDisplay(
              p.articoli.FORM_GET_DATA,
              p.articoli.FORM_GET_DATA && p.articoli.FORM_UPDATE,
            ),
          },
        ]}
        sticky
        onSort={(key, direction) => setOrder(whereUsedSortCodes.orderFor(key, direction))}
        exportCallbacks={tableExportCallbacks("utilizzo-nelle-distinte-base", order, (options, format) =>
          api.articoli_main_page.get_utilizzo_nelle_distinte_base_export(
            options,
            props.args.idArticolo,
            format,
          ),
        )}
      />
    </Page>
  );
}

/** The articles whose bills of materials use a given article. */
export const UtilizzoNelleDistinteBase = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.UTILIZZO_NELLE_DISTINTE_BASE,
  args: { idArticolo: argument.id },
  page: UtilizzoNelleDistinteBasePage,
  prefetch: (args) =>
    prefetchTableStream(
      () => tableStreamDescriptor(api.articoli_main_page.get_utilizzo_nelle_distinte_base, args.idArticolo),
      undefined,
      0,
      TAG,
    ),
});
