import { createMemo, createSignal, getOwner, Show, type JSX } from "solid-js";
import {
  Button,
  Card,
  InputSelect,
  InputText,
  Page,
  PageActions,
  PageSection,
  useWindowManager,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { withContexts } from "../articoli/cellContexts";
import { createEditorPopupState } from "../settings/createEditorPopupState";
import { canOpenConnessioneMacchinari } from "./guards";
import { PlantEditor, type PlantEditorValue } from "./MachineEditors";
import { matchesFilter, useMachineCatalog, type CatalogPlant } from "./model";
import { PlantMachines } from "./PlantMachines";
import { countBy, RowAction } from "./rowActions";
import styles from "./Machines.module.css";

export { canOpenConnessioneMacchinari } from "./guards";

const TITLE = "Connessione macchinari";
const ALL: readonly [null, string] = [null, "Tutte"];

function ConnessioneMacchinariPage(): JSX.Element {
  const owner = getOwner();
  const p = usePermissions();
  const configure = (): boolean => p.impianti.CONFIGURAZIONE_MACCHINE;
  const manager = useWindowManager();
  const catalog = useMachineCatalog();
  const editor = createEditorPopupState<PlantEditorValue>();
  const [name, setName] = createSignal("");
  const [location, setLocation] = createSignal<number | null>(null);

  const locationLabels = createMemo(() => new Map(catalog.locations()));
  const machineCounts = createMemo(() => countBy(catalog.machines(), (machine) => machine.plantId));
  const rows = createMemo(() =>
    catalog
      .plants()
      .filter(
        (plant) =>
          matchesFilter(name(), plant.name) && (location() === null || plant.locationId === location()),
      ),
  );

  const columns: TableColumns<CatalogPlant> = {
    name: { title: "Impianto", data: "name", resizable: true },
    location: {
      title: "Ubicazione",
      text: (plant) => locationLabels().get(plant.locationId) ?? "",
      resizable: true,
    },
    machines: { title: "Macchine", text: (plant) => machineCounts().get(plant.id) ?? 0 },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => (
          <div class={styles.rowActions}>
            <RowAction
              icon="settings"
              color="text"
              label="Apri impianto"
              onClick={() => manager.open(PlantMachines, { plantId: cell.row().id })}
            />
            <Show when={configure()}>
              <RowAction
                icon="edit"
                label="Modifica impianto"
                onClick={() => editor.setValue({ ...cell.row() })}
              />
            </Show>
          </div>
        )),
    },
  };
  const display = (): ColumnDisplayProps[] => [
    { key: "name", width: 1, minWidth: "12rem" },
    { key: "location", width: 1, minWidth: "12rem" },
    { key: "machines", width: "7rem" },
    { key: "actions", width: configure() ? "7rem" : "3.5rem" },
  ];

  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <Show when={configure()}>
        <PageActions spacing="compact">
          <Button icon="add" onClick={() => editor.setValue({ id: null, locationId: null, name: "" })}>
            Nuovo impianto
          </Button>
        </PageActions>
      </Show>
      <PageSection>
        <Card>
          <div class={styles.filters}>
            <InputText label="Impianto" onValueChange={setName} />
            <InputSelect<number | null>
              label="Ubicazione"
              items={[ALL, ...catalog.locations()]}
              itemMode="pair"
              value={location()}
              onValueChange={setLocation}
            />
          </div>
        </Card>
      </PageSection>
      <VantrelTable<CatalogPlant>
        data={rows()}
        rowKey={(plant) => plant.id}
        exportName="Impianti"
        sticky
        columns={columns}
        columnsDisplayProps={display()}
      />
      <PlantEditor state={editor} catalog={catalog} />
    </Page>
  );
}

/** The plants' section page. */
export const ConnessioneMacchinari = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: noArguments,
  page: ConnessioneMacchinariPage,
});
