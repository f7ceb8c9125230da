import { createMemo, Show, type JSX } from "solid-js";
import {
  IconButton,
  Page,
  PageSection,
  useCurrentWindow,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { ScriptForm, useScriptForm } from "../../declarative-ui/ScriptForm";
import { asRecord } from "../../declarative-ui/model";
import { usePermissions } from "../../remote-services";
import { VantrelTable } from "../../tables/VantrelTable";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { presentRpcError } from "../../tavix/rpcErrors";
import { decodeDocument, type DocumentSource } from "../../tavix/runtime-document";
import { useServerQuery } from "../../tavix/serverQuery";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";

const TITLE = "Moduli impianto";
/** Shown while the last session failed: the server keeps it, so only a new window starts over. */
export const FAILED_FORM_TEXT = "Il modulo non è riuscito. Chiudere la finestra per riprovare.";

export interface ScriptViewRow {
  readonly id: string;
  readonly title: string;
}

/** The rows of a script view list document. */
export function readScriptViews(document: DocumentSource): ScriptViewRow[] {
  const list = decodeDocument(document);
  if (!Array.isArray(list)) return [];
  const rows: ScriptViewRow[] = [];
  for (const item of list as Iterable<unknown>) {
    const record = asRecord(item);
    if (typeof record.id === "string")
      rows.push({ id: record.id, title: typeof record.title === "string" ? record.title : record.id });
  }
  return rows;
}

const DISPLAY: readonly ColumnDisplayProps[] = [
  { key: "modulo", width: 1, minWidth: "12rem" },
  { key: "actions", width: "3.5rem" },
];

function ScriptViewsPage(props: WindowPageProps<{ readonly plantId: number }>): JSX.Element {
  const currentWindow = useCurrentWindow();
  const permissions = usePermissions();
  const form = useScriptForm(() => currentWindow?.close());
  const [document] = useServerQuery(() =>
    callDescriptor(api.runtime_agents.script_views, props.args.plantId),
  );
  const rows = createMemo((): ScriptViewRow[] | null => {
    const received = document();
    if (!received) return null;
    try {
      return readScriptViews(received);
    } catch (error) {
      presentRpcError(error);
      return [];
    }
  });
  const openView = (row: ScriptViewRow): void =>
    void form.open(() => api.runtime_agents.script_view_open(props.args.plantId, row.id));
  const columns: TableColumns<ScriptViewRow> = {
    modulo: { title: "Modulo", data: "title" },
    actions: {
      title: "",
      exportData: false,
      align: "center",
      noPadding: true,
      createCell: (cell) => (
        <IconButton
          icon="open_in_new"
          color="primary"
          variant="link"
          aria-label="Apri modulo"
          title="Apri modulo"
          disabled={!permissions.impianti.FORMS_USE || form.busy()}
          onClick={() => openView(cell.row())}
        />
      ),
    },
  };
  return (
    <Page>
      <PageSection>
        <h1>{TITLE}</h1>
        <Show when={!form.session()}>
          <VantrelTable
            data={rows()}
            columns={columns}
            columnsDisplayProps={DISPLAY}
            exportName={TITLE}
            rowKey={(row) => row.id}
          />
        </Show>
        <Show when={form.session()?.phase === "failed"}>
          <p role="alert">{FAILED_FORM_TEXT}</p>
        </Show>
      </PageSection>
      <ScriptForm form={form} />
    </Page>
  );
}

/** The script views (forms) of a plant. */
export const ScriptViews = defineAppWindow({
  title: TITLE,
  guard: (p) => p.impianti.FORMS_VIEW,
  args: { plantId: argument.id },
  page: ScriptViewsPage,
});
