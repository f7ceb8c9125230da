import { createMemo, createSignal, Show, type JSX } from "solid-js";
import {
  Button,
  Card,
  IconButton,
  InputImage,
  InputNumber,
  InputText,
  notify,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import type {
  SettingsCommercialCategoryRowView,
  SettingsCommercialSubcategoryRowView,
} from "../../tavix-api/types";
import { tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { toOption, wireText } from "../../tavix/wire";
import { errorText } from "../../tavix/rpcErrors";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { categoryImagePath, uploadCategoryImage } from "./categoryImage";
import { createEditorPopupState, SettingsEditorPopup } from "./SettingsEditorPopup";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import { canEditRegistries, prefetchRegistryTable } from "./registries";
import {
  createPopupSave,
  exportBaseName,
  integerOrZero,
  isPercentage,
  optionalId,
  RegistryToolbar,
  useRowActionsColumn,
} from "./registryParts";
import styles from "./Settings.module.css";

const TITLE = "Categorie commerciali articoli";
const SUBCATEGORIES_EXPORT = "sottocategorie-commerciali-articoli";
const DOMAIN = "anagrafiche";

interface CategoryRecord {
  readonly id: number | null;
  readonly name: string;
  /** An uploaded image's id, a path or an address; empty for none. */
  readonly image: string;
}

export interface SubcategoryRecord {
  readonly id: number | null;
  readonly category_id: number;
  readonly name: string;
  readonly discount_1: number;
  readonly discount_2: number;
  readonly discount_3: number;
  readonly agent_commission: number;
}

const PERCENTAGE_FIELDS = [
  ["discount_1", "Sconto 1 %"],
  ["discount_2", "Sconto 2 %"],
  ["discount_3", "Sconto 3 %"],
  ["agent_commission", "Provvigione agente %"],
] as const;

/** Whether a subcategory may be saved: a name, and four whole percentages. */
export const subcategorySavable = (s: SubcategoryRecord): boolean =>
  s.name.trim() !== "" && PERCENTAGE_FIELDS.every(([key]) => isPercentage(s[key]));

/** The three discounts of a subcategory as its table shows them: "10%, 5%, 0%". */
export const discountsText = (row: Pick<SubcategoryRecord, "discount_1" | "discount_2" | "discount_3">) =>
  [row.discount_1, row.discount_2, row.discount_3].map((d) => `${d}%`).join(", ");

const Thumbnail = (props: { readonly image: string; readonly class: string | undefined }): JSX.Element => (
  <img
    class={props.class}
    src={categoryImagePath(props.image)}
    alt="Anteprima categoria"
    // An address that cannot be reached leaves an empty place rather than a broken image.
    onError={(event) => (event.currentTarget.style.visibility = "hidden")}
    onLoad={(event) => (event.currentTarget.style.visibility = "")}
  />
);

function CommercialCategoriesPage(): JSX.Element {
  const registry = api.settings_anagrafiche;
  const categoryPopup = createEditorPopupState<CategoryRecord>();
  const subcategoryPopup = createEditorPopupState<SubcategoryRecord>();
  // One saving flag for both popups.
  const [saving, runSave] = createPopupSave();
  const [selected, setSelected] = createSignal<number | null>(null);

  const [categories, , , categoryRows] = useTableStream(
    () => tableStreamDescriptor(registry.get_commercial_categories_table),
    () => 0,
    DOMAIN,
  );
  const names = categoryRows((row) => [row.row_id, row.name.asString()] as const);
  const selectedName = createMemo(() => names().find(([id]) => id === selected())?.[1] ?? "");
  const [subcategories] = useTableStream(
    () => {
      const category = selected();
      return category === null
        ? null
        : tableStreamDescriptor(registry.get_commercial_subcategories_table, category);
    },
    () => 0,
    DOMAIN,
  );

  const getCategory = useConnectedCall(registry.get_commercial_category);
  const saveCategory = useConnectedCall(registry.save_commercial_category);
  const getSubcategory = useConnectedCall(registry.get_commercial_subcategory);
  const saveSubcategory = useConnectedCall(registry.save_commercial_subcategory);

  const editCategory = (change: Partial<CategoryRecord>): void =>
    void categoryPopup.setValue((previous) => previous && { ...previous, ...change });
  const editSubcategory = (change: Partial<SubcategoryRecord>): void =>
    void subcategoryPopup.setValue((previous) => previous && { ...previous, ...change });

  // Counts the records the category popup was opened with, so that an upload answers only its own.
  let categoryShown = 0;
  const showCategory = (record: CategoryRecord): void => {
    categoryShown += 1;
    categoryPopup.setValue(record);
  };
  const openCategory = async (id: number): Promise<void> => {
    const call = getCategory();
    if (!call) return;
    const loaded = await awaitOrNotify(call(id));
    if (!loaded.success) return;
    const k = loaded.value;
    showCategory({ id: optionalId(k.id), name: wireText(k.name), image: wireText(k.image) });
  };
  // The upload runs as soon as a file is chosen; a failure stays on screen and keeps the old image. An
  // answer that comes once the popup is closed or shows another record is dropped.
  const upload = async (file: File | null): Promise<void> => {
    if (!file) return;
    const shown = categoryShown;
    try {
      const image = await uploadCategoryImage(file);
      if (shown === categoryShown && categoryPopup.isOpen()) editCategory({ image });
    } catch (error) {
      notify({ text: errorText(error), type: "danger", showCloseButton: true });
    }
  };
  const saveCategoryNow = async (): Promise<void> => {
    const k = categoryPopup.value();
    const call = saveCategory();
    if (!k || k.name.trim() === "" || !call) return;
    await runSave(categoryPopup, () => call({ ...k, id: toOption(k.id) }));
  };
  const removeCategory = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_commercial_category(id),
    state: categoryPopup,
  });
  const deleteCategory = async (id: number): Promise<boolean> => {
    const deleted = await removeCategory(id);
    if (deleted && selected() === id) setSelected(null);
    return deleted;
  };
  const showSubcategories = (id: number): void => {
    setSelected(id);
    subcategoryPopup.setValue(null);
  };

  const openSubcategory = async (id: number): Promise<void> => {
    const call = getSubcategory();
    if (!call) return;
    const loaded = await awaitOrNotify(call(id));
    if (!loaded.success) return;
    const s = loaded.value;
    subcategoryPopup.setValue({
      id: optionalId(s.id),
      category_id: s.category_id,
      name: wireText(s.name),
      discount_1: s.discount_1,
      discount_2: s.discount_2,
      discount_3: s.discount_3,
      agent_commission: s.agent_commission,
    });
  };
  const newSubcategory = (): void => {
    const category = selected();
    if (category === null) return;
    subcategoryPopup.setValue({
      id: null,
      category_id: category,
      name: "",
      discount_1: 0,
      discount_2: 0,
      discount_3: 0,
      agent_commission: 0,
    });
  };
  const subcategoryDisabled = (): boolean => {
    const s = subcategoryPopup.value();
    return !s || !subcategorySavable(s);
  };
  const saveSubcategoryNow = async (): Promise<void> => {
    const s = subcategoryPopup.value();
    const call = saveSubcategory();
    if (!s || !subcategorySavable(s) || !call) return;
    await runSave(subcategoryPopup, () => call({ ...s, id: toOption(s.id) }));
  };
  const removeSubcategory = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => registry.delete_commercial_subcategory(id),
    state: subcategoryPopup,
  });

  const categoryExport = tableExportCallbacks(
    exportBaseName(TITLE),
    () => 0,
    (options, format) => registry.get_commercial_categories_table_export(options, format),
  );
  const subcategoryExport = tableExportCallbacks(
    SUBCATEGORIES_EXPORT,
    () => 0,
    (options, format) => {
      const category = selected();
      if (category === null) return Promise.reject(new Error("Nessuna categoria selezionata."));
      return registry.get_commercial_subcategories_table_export(options, category, format);
    },
  );

  const actionsColumn = useRowActionsColumn();
  const categoryColumns: TableColumns<SettingsCommercialCategoryRowView> = {
    image: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => (
        <Show when={cell.row().image.asString() !== ""}>
          <Thumbnail image={cell.row().image.asString()} class={styles.categoryThumbnail} />
        </Show>
      ),
    },
    name: { title: "Categoria", text: (row) => row.name.asString(), resizable: true },
    actions: actionsColumn({
      deleteTitle: "Elimina categoria commerciale",
      name: (row) => row.name.asString(),
      onDelete: deleteCategory,
      onEdit: (id) => void openCategory(id),
      extra: (row) => (
        <IconButton
          variant="link"
          color="text"
          icon="list"
          aria-label="Sottocategorie"
          onClick={() => showSubcategories(row().row_id)}
        />
      ),
    }),
  };
  const categoryDisplay: ColumnDisplayProps[] = [
    { key: "image", width: "3rem" },
    { key: "name", width: 1, minWidth: "14rem" },
    { key: "actions", width: "10.5rem" },
  ];
  const subcategoryColumns: TableColumns<SettingsCommercialSubcategoryRowView> = {
    name: { title: "Sottocategoria", text: (row) => row.name.asString(), resizable: true },
    discounts: { title: "Sconti", text: (row) => discountsText(row) },
    commission: { title: "Provvigione", text: (row) => `${row.agent_commission}%` },
    actions: actionsColumn({
      deleteTitle: "Elimina sottocategoria",
      name: (row) => row.name.asString(),
      onDelete: removeSubcategory,
      onEdit: (id) => void openSubcategory(id),
    }),
  };
  const subcategoryDisplay: ColumnDisplayProps[] = [
    { key: "name", width: 1, minWidth: "12rem" },
    { key: "discounts", width: "14rem" },
    { key: "commission", width: "9rem" },
    { key: "actions", width: "7rem" },
  ];

  return (
    <Page>
      <PageSection>
        <RegistryToolbar
          title={TITLE}
          newLabel="Nuova categoria commerciale"
          onNew={() => showCategory({ id: null, name: "", image: "" })}
        />
        <SettingsEditorPopup
          state={categoryPopup}
          title={
            categoryPopup.value()?.id == null
              ? "Nuova categoria commerciale"
              : "Modifica categoria commerciale"
          }
          size="large"
          onSave={saveCategoryNow}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText
              label="Categoria"
              required
              value={categoryPopup.value()?.name ?? ""}
              onValueChange={(name) => editCategory({ name })}
            />
          </div>
          <div class={styles.categoryImage}>
            <InputImage
              label="Immagine"
              accept="image/*"
              value={null}
              onValueChange={(file) => void upload(file)}
            />
            <Show when={(categoryPopup.value()?.image ?? "") !== ""}>
              <div class={styles.toolbar}>
                <Thumbnail image={categoryPopup.value()?.image ?? ""} class={styles.categoryPreview} />
                <Button
                  variant="link"
                  color="danger"
                  icon="delete"
                  onClick={() => editCategory({ image: "" })}
                >
                  Rimuovi immagine
                </Button>
              </div>
            </Show>
          </div>
        </SettingsEditorPopup>
        <SettingsEditorPopup
          state={subcategoryPopup}
          title={subcategoryPopup.value()?.id == null ? "Nuova sottocategoria" : "Modifica sottocategoria"}
          size="medium"
          onSave={saveSubcategoryNow}
          saveDisabled={subcategoryDisabled()}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText
              label="Sottocategoria"
              required
              value={subcategoryPopup.value()?.name ?? ""}
              onValueChange={(name) => editSubcategory({ name })}
            />
            {PERCENTAGE_FIELDS.map(([key, label]) => (
              // Not an integer input: 12.5 must reach the rule and disable the save, not be refused as text.
              <InputNumber
                label={label}
                value={subcategoryPopup.value()?.[key] ?? 0}
                invalid={!isPercentage(subcategoryPopup.value()?.[key] ?? 0)}
                onValueChange={(value) => editSubcategory({ [key]: integerOrZero(value) })}
              />
            ))}
          </div>
        </SettingsEditorPopup>
      </PageSection>
      <VantrelVirtualTable
        source={categories}
        columns={categoryColumns}
        columnsDisplayProps={categoryDisplay}
        sticky
        exportCallbacks={categoryExport}
      />
      <Show when={selected() !== null}>
        <PageSection>
          <Card>
            <div class={styles.toolbar}>
              <h2 class={styles.sectionTitle}>{`Sottocategorie di ${selectedName()}`}</h2>
              <span class={styles.toolbarSpacer} />
              <Button icon="add" onClick={newSubcategory}>
                Nuova sottocategoria
              </Button>
            </div>
          </Card>
        </PageSection>
        <VantrelVirtualTable
          source={subcategories}
          columns={subcategoryColumns}
          columnsDisplayProps={subcategoryDisplay}
          exportCallbacks={subcategoryExport}
        />
      </Show>
    </Page>
  );
}

/** The commercial categories of articles with their image and their discounted subcategories. */
export const CommercialCategories = defineAppWindow({
  title: TITLE,
  guard: canEditRegistries,
  args: noArguments,
  page: CommercialCategoriesPage,
  prefetch: () =>
    prefetchRegistryTable(tableStreamDescriptor(api.settings_anagrafiche.get_commercial_categories_table)),
});
