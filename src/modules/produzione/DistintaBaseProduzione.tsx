import { createEffect, on, Show, type JSX } from "solid-js";
import { createStore, reconcile } from "solid-js/store";
import {
  Button,
  InputCheckbox,
  Page,
  PageSection,
  useCurrentWindow,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { ScriptForm, useScriptForm, type ScriptFormSession } from "../../declarative-ui/ScriptForm";
import { usePermissions } from "../../remote-services";
import { formatQuantity } from "../../numbers/quantity";
import { VantrelTable } from "../../tables/VantrelTable";
import { api } from "../../tavix-api";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument, type WindowArguments } from "../../windows/windowArguments";
import { presentSaveError } from "../fornitori/FormFornitore";

const main = api.produzione_main_page;

const bomArgs = {
  idProduzione: argument.id,
  /** "avvia": check the materials and start; "update": a production in progress. */
  kind: argument.oneOf("avvia", "update"),
};
export type DistintaBaseProduzioneArgs = WindowArguments<typeof bomArgs>;

export const START_TEXT = "Avvia produzione";
/** Shown while the last start failed: the server keeps its session, so only a new window starts over. */
export const START_FAILED_TEXT = "Avvio non riuscito. Chiudere la finestra per riprovare.";

export const titleOf = (args: DistintaBaseProduzioneArgs | undefined): string =>
  args?.kind === "avvia" ? START_TEXT : "Distinta produzione";

/** The flag each kind of the window needs. */
export const allowed = (p: PermissionTree, args: DistintaBaseProduzioneArgs | undefined): boolean =>
  args?.kind === "avvia"
    ? p.produzione.AVVIA_PRODUZIONE
    : args?.kind === "update" && p.produzione.PRODUZIONE_IN_CORSO;

export interface BomRow {
  readonly id: number;
  readonly checked: boolean;
  readonly quantity: bigint;
  readonly code: string;
  readonly description: string;
  readonly saving: boolean;
}

export type ReceivedBomRow = Omit<BomRow, "saving">;

/**
 * The rows of a new answer. A row whose tick is still saving keeps its own value: every tick announces
 * a change that reads the bill again, and that answer may predate a second tick still on its way.
 */
export function rebuildBomRows(received: readonly ReceivedBomRow[], current: readonly BomRow[]): BomRow[] {
  const saving = new Map(current.filter((row) => row.saving).map((row) => [row.id, row]));
  return received.map((row) => {
    const pending = saving.get(row.id);
    return pending ? { ...row, checked: pending.checked, saving: true } : { ...row, saving: false };
  });
}

/** Why the start button is disabled, or null when it may run. */
export function startBlocked(
  permitted: boolean,
  busy: boolean,
  session: ScriptFormSession | null,
): "permission" | "busy" | "session" | null {
  if (!permitted) return "permission";
  if (busy) return "busy";
  return session ? "session" : null;
}

/** The text shown for a failed start: the plant's own reason when its session says one. */
export function failedStartText(session: ScriptFormSession | null): string {
  const title = session?.view?.title;
  return typeof title === "string" && title !== "" ? title : START_FAILED_TEXT;
}

const DISPLAY: readonly ColumnDisplayProps[] = [
  { key: "checked", width: "3rem" },
  { key: "quantity", width: "8rem" },
  { key: "code", width: "10rem" },
  { key: "description", width: 1, minWidth: "10rem" },
];

function DistintaBaseProduzionePage(props: WindowPageProps<DistintaBaseProduzioneArgs>): JSX.Element {
  const currentWindow = useCurrentWindow();
  const permissions = usePermissions();
  const form = useScriptForm(() => currentWindow?.close());
  const [answer] = useServerQuery(() => callDescriptor(main.get_distinta_base, props.args.idProduzione));
  const [rows, setRows] = createStore<BomRow[]>([]);
  // Only a new answer rebuilds the rows: a tick's own changes to them keep what it stored.
  createEffect(
    on(answer, (received) => {
      if (!received) return;
      const next = rebuildBomRows(
        mapSeq(received, (row) => ({
          id: row.id,
          checked: row.checked,
          quantity: row.quantity,
          code: wireText(row.code),
          description: wireText(row.description),
        })),
        rows,
      );
      setRows(reconcile(next, { key: "id" }));
    }),
  );

  const tickCall = useConnectedCall(main.set_check_value);
  const tick = async (row: BomRow, checked: boolean): Promise<void> => {
    const call = tickCall();
    if (!call || row.saving) return;
    const previous = row.checked;
    const id = row.id;
    setRows((r) => r.id === id, { checked, saving: true });
    try {
      await call(id, checked);
    } catch (error) {
      setRows((r) => r.id === id, { checked: previous });
      presentSaveError(error);
    } finally {
      setRows((r) => r.id === id, { saving: false });
    }
  };

  const columns: TableColumns<BomRow> = {
    checked: {
      title: "",
      align: "center",
      exportData: (row) => row.checked,
      exportKind: "boolean",
      createCell: (cell) => (
        <InputCheckbox
          aria-label={`Controllato ${cell.row().code}`}
          labelHidden
          checked={cell.row().checked}
          disabled={!permissions.produzione.CONTROLLO_QUALITA || tickCall() === null || cell.row().saving}
          onValueChange={(on) => void tick(cell.row(), on === true)}
        />
      ),
    },
    quantity: {
      title: "QTA",
      align: "right",
      text: (row) => formatQuantity(row.quantity),
      exportData: (row) => row.quantity,
      exportKind: "quantity",
    },
    code: { title: "Codice", data: "code" },
    description: { title: "Descrizione", data: "description" },
  };

  const starting = (): boolean => props.args.kind === "avvia";
  return (
    <Page>
      <h1 class="visually-hidden">{titleOf(props.args)}</h1>
      <Show when={form.session()?.phase !== "form"}>
        <VantrelTable<BomRow>
          exportName="Distinta base produzione"
          data={rows}
          sticky
          columns={columns}
          columnsDisplayProps={DISPLAY}
          rowKey={(row) => row.id}
        />
      </Show>
      <Show when={form.session()?.phase === "failed"}>
        <PageSection>
          <p role="alert" class="text-danger">
            {failedStartText(form.session())}
          </p>
        </PageSection>
      </Show>
      <Show when={starting()}>
        <PageSection>
          <div class="d-flex justify-content-end">
            <Button
              icon="play_arrow"
              color="primary"
              loading={form.busy()}
              disabled={
                startBlocked(permissions.produzione.AVVIA_PRODUZIONE, form.busy(), form.session()) !== null
              }
              onClick={() =>
                void form.open(() =>
                  api.produzione_ordine_di_produzine.avvia_produzione(props.args.idProduzione),
                )
              }
            >
              {START_TEXT}
            </Button>
          </div>
        </PageSection>
      </Show>
      <ScriptForm form={form} />
    </Page>
  );
}

/** A production's bill of materials: to start it, or to follow it while in progress. */
export const DistintaBaseProduzione = defineAppWindow({
  title: titleOf,
  guard: allowed,
  args: bomArgs,
  page: DistintaBaseProduzionePage,
  prefetch: (args) => prefetchServerQuery(callDescriptor(main.get_distinta_base, args.idProduzione)),
});
