import { For, Show, type Accessor, type JSX } from "solid-js";
import { IconButton, notify, useWindowManager, type WindowBuilder } from "@vantrel/plinthkit";
import { isQuantityZero } from "../../numbers/quantity";
import { actionColumnDisplay, useBroadcastMutation, usePermissions } from "../../remote-services";
import type { ActionColumnDisplay } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import type { ArticleListRowView } from "../../tavix-api/types";
import { useConnectedCall } from "../../tavix/directCall";
import { errorText } from "../../tavix/rpcErrors";
import { createRowAtOpen } from "../../tables/rowActions";
import { ConfirmedDelete } from "./ConfirmedDelete";
import { ConfigurazioneMacchinariDistintaBase } from "./ArticleMachineConfiguration";
import { ModificaArticolo, VisualizzaArticolo } from "./FormArticolo";
import { MovimentiDiMagazzino } from "./MovimentiDiMagazzino";
import { UtilizzoNelleDistinteBase } from "./UtilizzoNelleDistinteBase";

/** How long a refused deletion stays on screen. */
export const DELETE_FAILURE_MS = 5_000;

/** The actions column of the "Articoli" tab, sized to the actions the user may run. */
export function articleActionsDisplay(): Accessor<ActionColumnDisplay> {
  const p = usePermissions();
  return () =>
    actionColumnDisplay(
      p.articoli.DELETE,
      p.articoli.MOVIMENTI_DI_MAGAZZINO,
      p.articoli.UTILIZZO_NELLE_DISTINTE_BASE,
      p.articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE,
      p.articoli.FORM_GET_DATA,
      p.articoli.FORM_GET_DATA && p.articoli.FORM_UPDATE,
    );
}

type Flags = PermissionTree["articoli"];

interface OpenActionSpec {
  readonly label: string;
  readonly icon: string;
  readonly color: "text" | "primary";
  readonly window: WindowBuilder<{ idArticolo: number }>;
  readonly shown: (p: { articoli: Flags }) => boolean;
  /** Enabled only for an article with a bill of materials. */
  readonly needsBill?: boolean;
  readonly prefetch?: boolean;
}

// After the delete button, in this order.
const openActions: readonly OpenActionSpec[] = [
  {
    label: "Movimenti di magazzino",
    icon: "history",
    color: "text",
    window: MovimentiDiMagazzino,
    shown: (p) => p.articoli.MOVIMENTI_DI_MAGAZZINO,
  },
  {
    label: "Utilizzo nelle distinte base",
    icon: "science",
    color: "text",
    window: UtilizzoNelleDistinteBase,
    shown: (p) => p.articoli.UTILIZZO_NELLE_DISTINTE_BASE,
  },
  {
    label: "Configura macchinari per distinta base",
    icon: "settings",
    color: "text",
    window: ConfigurazioneMacchinariDistintaBase,
    shown: (p) => p.articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE,
    needsBill: true,
    prefetch: false,
  },
  {
    label: "Visualizza",
    icon: "visibility",
    color: "text",
    window: VisualizzaArticolo,
    shown: (p) => p.articoli.FORM_GET_DATA,
  },
  {
    label: "Modifica",
    icon: "edit",
    color: "primary",
    window: ModificaArticolo,
    shown: (p) => p.articoli.FORM_GET_DATA && p.articoli.FORM_UPDATE,
  },
];

interface OpenActionProps {
  readonly label: string;
  readonly icon: string;
  readonly color: "text" | "primary";
  readonly window: WindowBuilder<{ idArticolo: number }>;
  readonly id: number;
  readonly disabled?: boolean;
  readonly prefetch?: boolean;
}

function OpenAction(props: OpenActionProps): JSX.Element {
  const manager = useWindowManager();
  return (
    <IconButton
      icon={props.icon}
      color={props.color}
      variant="link"
      title={props.label}
      aria-label={props.label}
      disabled={props.disabled}
      onMouseEnter={() =>
        props.prefetch !== false && manager.runPrefetch(props.window, { idArticolo: props.id })
      }
      onClick={() => manager.open(props.window, { idArticolo: props.id })}
    />
  );
}

/** The row actions of one article: delete, movements, where used, machines, view, edit. */
export function ArticleRowActions(props: { row: Accessor<ArticleListRowView> }): JSX.Element {
  const p = usePermissions();
  const runBroadcast = useBroadcastMutation();
  const deleteArticle = useConnectedCall(api.articoli_main_page.delete_articolo);
  const id = (): number => props.row().id;
  // The list reuses a row's element for another article when it is read again.
  const deleted = createRowAtOpen(id);
  const remove = async (): Promise<void> => {
    const call = deleteArticle();
    if (!call) return;
    const article = deleted.row();
    try {
      await runBroadcast(["articoli"], () => call(article));
    } catch (error) {
      notify({
        text: errorText(error),
        type: "danger",
        showCloseButton: true,
        closeTimeout: DELETE_FAILURE_MS,
      });
    }
  };
  return (
    <div class="d-flex">
      <Show when={p.articoli.DELETE}>
        <ConfirmedDelete
          label="Elimina articolo"
          title="Elimina articolo"
          content="Sei sicuro di voler eliminare questo articolo?"
          disabled={!isQuantityZero(props.row().quantity) || deleteArticle() === null}
          onOpen={deleted.open}
          confirm={remove}
        />
      </Show>
      <For each={openActions.filter((action) => action.shown(p))}>
        {(action) => (
          <OpenAction
            label={action.label}
            icon={action.icon}
            color={action.color}
            window={action.window}
            id={id()}
            disabled={action.needsBill === true && !props.row().has_bom}
            prefetch={action.prefetch}
          />
        )}
      </For>
    </div>
  );
}
