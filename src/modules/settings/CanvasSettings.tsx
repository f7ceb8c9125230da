import { For, type JSX } from "solid-js";
import {
  InputCheckbox,
  InputDate,
  InputNumber,
  InputText,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type { SettingsCanvasRowView } from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { formatPackedDate, today } from "../../tavix/temporal";
import { toOption, wireText } from "../../tavix/wire";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { createEditorPopupState, SettingsEditorPopup } from "./SettingsEditorPopup";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import { canEditRegistries, prefetchRegistryTable } from "./registries";
import {
  createPopupSave,
  integerOrZero,
  isPercentage,
  optionalId,
  RegistryToolbar,
  toggledId,
  useRowActionsColumn,
} from "./registryParts";
import styles from "./Settings.module.css";

const TITLE = "Canvas";
const DOMAIN = "anagrafiche";
const CUSTOMERS = { variant: "Customers" } as const;
const ARTICLES = { variant: "Articles" } as const;

/** A canvas as its popup edits it. */
export interface CanvasRecord {
  readonly id: number | null;
  readonly name: string;
  readonly start_date: number;
  readonly end_date: number;
  readonly discount: number;
  readonly customer_list_ids: readonly number[];
  readonly article_list_ids: readonly number[];
}

const blankCanvas = (): CanvasRecord => ({
  id: null,
  name: "",
  start_date: today(),
  end_date: today(),
  discount: 0,
  customer_list_ids: [],
  article_list_ids: [],
});

function CanvasSettingsPage(): JSX.Element {
  const registry = api.settings_anagrafiche;
  const popup = createEditorPopupState<CanvasRecord>();
  const [saving, runSave] = createPopupSave();
  const edit = <K extends keyof CanvasRecord>(key: K, value: CanvasRecord[K]): void =>
    void popup.setValue((previous) => previous && { ...previous, [key]: value });

  const [source] = useTableStream(
    () => tableStreamDescriptor(registry.get_canvases_table),
    () => 0,
    DOMAIN,
  );
  const pairs = (kind: typeof CUSTOMERS | typeof ARTICLES) => {
    const [, , , rows] = useTableStream(
      () => tableStreamDescriptor(registry.get_named_lists_table, kind),
      () => 0,
      DOMAIN,
    );
    return rows((row) => [row.row_id, row.value.asString()] as const);
  };
  const customerLists = pairs(CUSTOMERS);
  const articleLists = pairs(ARTICLES);

  const getCanvas = useConnectedCall(registry.get_canvas);
  const saveCanvas = useConnectedCall(registry.save_canvas);
  const openCanvas = async (id: number): Promise<void> => {
    const call = getCanvas();
    if (!call) return;
    const loaded = await awaitOrNotify(call(id));
    if (!loaded.success) return;
    const c = loaded.value;
    popup.setValue({
      id: optionalId(c.id),
      name: wireText(c.name),
      start_date: c.start_date,
      end_date: c.end_date,
      discount: c.discount,
      customer_list_ids: Array.from({ length: c.customer_list_ids.length }, (_, i) =>
        c.customer_list_ids.get(i),
      ),
      article_list_ids: Array.from({ length: c.article_list_ids.length }, (_, i) =>
        c.article_list_ids.get(i),
      ),
    });
  };
  // The client leaves the order of the two dates to the server.
  const saveDisabled = (): boolean => {
    const c = popup.value();
    return !c || c.name.trim() === "" || !isPercentage(c.discount);
  };
  const save = async (): Promise<void> => {
    const c = popup.value();
    const call = saveCanvas();
    if (!c || saveDisabled() || !call) return;
    await runSave(popup, () => call({ ...c, id: toOption(c.id) }));
  };
  const remove = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_canvas(id),
    state: popup,
  });

  const exportCallbacks = tableExportCallbacks(
    "canvas",
    () => 0,
    (options, format) => registry.get_canvases_table_export(options, format),
  );
  const actionsColumn = useRowActionsColumn();
  const columns: TableColumns<SettingsCanvasRowView> = {
    name: { title: "Nome", text: (row) => row.name.asString(), resizable: true },
    start: { title: "Inizio", text: (row) => formatPackedDate(row.start_date) },
    end: { title: "Fine", text: (row) => formatPackedDate(row.end_date) },
    discount: { title: "Sconto", text: (row) => `${row.discount}%`, align: "right" },
    status: { title: "Stato", text: (row) => (row.active ? "Attivo" : "Non attivo") },
    actions: actionsColumn({
      deleteTitle: "Elimina canvas",
      name: (row) => row.name.asString(),
      onDelete: remove,
      onEdit: (id) => void openCanvas(id),
    }),
  };
  const display: ColumnDisplayProps[] = [
    { key: "name", width: 1, minWidth: "14rem" },
    { key: "start", width: "9rem" },
    { key: "end", width: "9rem" },
    { key: "discount", width: "7rem" },
    { key: "status", width: "9rem" },
    { key: "actions", width: "7rem" },
  ];

  const listSection = (
    heading: string,
    lists: () => readonly (readonly [number, string])[],
    key: "customer_list_ids" | "article_list_ids",
  ): JSX.Element => (
    <div class="col-6">
      <h3 class={styles.permissionHeading}>{heading}</h3>
      <div class={styles.memberList}>
        <For each={lists()}>
          {([id, name]) => (
            <InputCheckbox
              label={name}
              checked={popup.value()?.[key].includes(id) ?? false}
              onValueChange={(ticked) =>
                edit(key, toggledId(popup.value()?.[key] ?? [], id, ticked === true))
              }
            />
          )}
        </For>
      </div>
    </div>
  );

  return (
    <Page>
      <PageSection>
        <RegistryToolbar title={TITLE} newLabel="Nuovo canvas" onNew={() => popup.setValue(blankCanvas())} />
        <SettingsEditorPopup
          state={popup}
          title={popup.value()?.id == null ? "Nuovo canvas" : "Modifica canvas"}
          size="large"
          onSave={save}
          saveLabel="Salva canvas"
          saveDisabled={saveDisabled()}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText
              label="Nome"
              required
              value={popup.value()?.name ?? ""}
              onValueChange={(name) => edit("name", name)}
            />
            <InputNumber
              label="Sconto %"
              integer
              value={popup.value()?.discount ?? 0}
              invalid={!isPercentage(popup.value()?.discount ?? 0)}
              onValueChange={(value) => edit("discount", integerOrZero(value))}
            />
            {/* Clearing a date keeps the stored one. */}
            <InputDate
              label="Data inizio"
              required
              value={popup.value()?.start_date ?? null}
              onValueChange={(date) => date !== null && edit("start_date", date)}
            />
            <InputDate
              label="Data fine"
              required
              value={popup.value()?.end_date ?? null}
              onValueChange={(date) => date !== null && edit("end_date", date)}
            />
          </div>
          <div class="row">
            {listSection("Liste clienti", customerLists, "customer_list_ids")}
            {listSection("Liste articoli", articleLists, "article_list_ids")}
          </div>
        </SettingsEditorPopup>
      </PageSection>
      <VantrelVirtualTable
        source={source}
        columns={columns}
        columnsDisplayProps={display}
        sticky
        exportCallbacks={exportCallbacks}
      />
    </Page>
  );
}

/** The canvases: dated discount campaigns over named lists, which its editor offers. */
export const CanvasSettings = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: CanvasSettingsPage,
  prefetch: () => {
    const registry = api.settings_anagrafiche;
    prefetchRegistryTable(tableStreamDescriptor(registry.get_canvases_table));
    prefetchRegistryTable(tableStreamDescriptor(registry.get_named_lists_table, CUSTOMERS));
    prefetchRegistryTable(tableStreamDescriptor(registry.get_named_lists_table, ARTICLES));
  },
});
