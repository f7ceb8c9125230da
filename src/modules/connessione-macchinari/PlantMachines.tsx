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
import { api } from "../../tavix-api";
import { useConnectedCall } from "../../tavix/directCall";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { withContexts } from "../articoli/cellContexts";
import { hasAutomationAccess, PlantAutomation } from "../runtime-agents/PlantAutomation";
import { ScriptViews } from "../runtime-agents/ScriptViews";
import { createEditorPopupState } from "../settings/createEditorPopupState";
import { useMutationOrNotify } from "../settings/notifyFailures";
import { canOpenConnessioneMacchinari } from "./guards";
import { MACHINE_DOMAIN, MachineEditor, type MachineEditorValue } from "./MachineEditors";
import { MachineDetails } from "./MachineDetails";
import { MachineStatus, onlineText } from "./MachineStatus";
import { countBy, RowAction, RowDelete } from "./rowActions";
import { matchesFilter, onlineState, useLiveStatus, useMachineCatalog, type CatalogMachine } from "./model";
import styles from "./Machines.module.css";

const TITLE = "Macchine impianto";

type Connection = "online" | "offline";
const CONNECTIONS: readonly (readonly [Connection | null, string])[] = [
  [null, "Tutte"],
  ["online", "Online"],
  ["offline", "Offline"],
];

/** Whether a machine of this connection state is listed under the chosen filter. */
export function matchesConnection(filter: Connection | null, online: boolean | null): boolean {
  if (filter === null) return true;
  return online !== null && online === (filter === "online");
}

function PlantMachinesPage(props: WindowPageProps<{ readonly plantId: number }>): JSX.Element {
  const owner = getOwner();
  const p = usePermissions();
  const configure = (): boolean => p.impianti.CONFIGURAZIONE_MACCHINE;
  const presetAccess = (): boolean => configure() || p.impianti.CONFIGURAZIONI_VIEW;
  const automation = (): boolean => hasAutomationAccess(p);
  const manager = useWindowManager();
  const plantId = props.args.plantId;
  const catalog = useMachineCatalog();
  const plant = createMemo(() => catalog.plants().find((entry) => entry.id === plantId) ?? null);
  const editor = createEditorPopupState<MachineEditorValue>();
  const [name, setName] = createSignal("");
  const [connection, setConnection] = createSignal<Connection | null>(null);

  const status = useLiveStatus();

  const presetCounts = createMemo(() => countBy(catalog.presets(), (preset) => preset.machineId));
  const rows = createMemo(() =>
    catalog
      .machines()
      .filter(
        (machine) =>
          machine.plantId === plantId &&
          matchesFilter(name(), machine.name) &&
          matchesConnection(connection(), onlineState(status(), machine.id)),
      ),
  );

  const mutate = useMutationOrNotify();
  const deleteMachine = useConnectedCall(api.machine_configuration.delete_machine);
  const remove = async (id: number): Promise<void> => {
    const call = deleteMachine();
    if (call) await mutate([MACHINE_DOMAIN], () => call(id));
  };
  const edit = (machine: CatalogMachine): void =>
    void editor.setValue({
      id: machine.id,
      plantId: machine.plantId,
      name: machine.name,
      variableNames: [...machine.variableNames],
    });

  const columns: TableColumns<CatalogMachine> = {
    name: { title: "Macchina", data: "name", resizable: true },
    presets: { title: "Configurazioni", text: (machine) => presetCounts().get(machine.id) ?? 0 },
    status: {
      title: "",
      createCell: (cell) => <MachineStatus online={onlineState(status(), cell.row().id)} />,
      exportData: (machine) => onlineText(onlineState(status(), machine.id)),
    },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => (
          <div class={styles.rowActions}>
            <Show when={configure()}>
              <RowDelete
                label="Elimina macchina"
                row={cell.row}
                name={(machine) => machine.name}
                confirm={(machine) => remove(machine.id)}
              />
            </Show>
            <RowAction
              icon="settings"
              color="text"
              label="Apri macchina"
              onClick={() => manager.open(MachineDetails, { machineId: cell.row().id })}
            />
            <Show when={configure()}>
              <RowAction icon="edit" label="Modifica macchina" onClick={() => edit(cell.row())} />
            </Show>
          </div>
        )),
    },
  };
  const display = (): ColumnDisplayProps[] => [
    { key: "name", width: 1, minWidth: "12rem" },
    { key: "presets", width: "8rem", hidden: !presetAccess() },
    { key: "status", width: "11rem" },
    { key: "actions", width: configure() ? "10.5rem" : "3.5rem" },
  ];

  return (
    <Page>
      <h1 class="visually-hidden">{TITLE}</h1>
      <Show when={configure() || automation() || p.impianti.FORMS_VIEW}>
        <PageActions spacing="compact">
          <Show when={configure()}>
            <Button
              icon="add"
              disabled={plant() === null}
              onClick={() => editor.setValue({ id: null, plantId, name: "", variableNames: [] })}
            >
              Nuova macchina
            </Button>
          </Show>
          <Show when={automation()}>
            <Button variant="outlined" icon="code" onClick={() => manager.open(PlantAutomation, { plantId })}>
              Automazione
            </Button>
          </Show>
          <Show when={p.impianti.FORMS_VIEW}>
            <Button
              variant="outlined"
              icon="dynamic_form"
              onClick={() => manager.open(ScriptViews, { plantId })}
            >
              Moduli
            </Button>
          </Show>
        </PageActions>
      </Show>
      <Show when={plant()}>
        {(shown) => (
          <>
            <PageSection>
              <Card>
                <div class={styles.filters}>
                  <InputText label="Impianto" value={shown().name} readonly />
                  <InputText label="Macchina" onValueChange={setName} />
                  <InputSelect<Connection | null>
                    label="Connessione"
                    items={CONNECTIONS}
                    itemMode="pair"
                    value={connection()}
                    onValueChange={setConnection}
                  />
                </div>
              </Card>
            </PageSection>
            <VantrelTable<CatalogMachine>
              data={rows()}
              rowKey={(machine) => machine.id}
              exportName={`Macchine ${shown().name}`}
              sticky
              columns={columns}
              columnsDisplayProps={display()}
            />
          </>
        )}
      </Show>
      <MachineEditor state={editor} plantName={plant()?.name ?? ""} />
    </Page>
  );
}

/** The machines of one plant, with their connection state. */
export const PlantMachines = defineAppWindow({
  title: TITLE,
  guard: canOpenConnessioneMacchinari,
  args: { plantId: argument.id },
  page: PlantMachinesPage,
});
