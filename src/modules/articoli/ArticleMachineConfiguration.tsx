import { createComputed, createMemo, createSignal, Index, getOwner, Show, untrack, type JSX } from "solid-js";
import {
  Button,
  Card,
  DeleteConfirm,
  Dialog,
  InputSelect,
  InputText,
  Page,
  PageActions,
  PageSection,
  useWindowManager,
  type TableColumns,
} from "@vantrel/plinthkit";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { useServerQuery } from "../../tavix/serverQuery";
import { mapSeq, wireText } from "../../tavix/wire";
import { createRowAtOpen } from "../../tables/rowActions";
import { VantrelTable } from "../../tables/VantrelTable";
import { defineAppWindow, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument } from "../../windows/windowArguments";
import { MACHINE_DOMAIN } from "../connessione-macchinari/MachineEditors";
import { MachineDetails } from "../connessione-macchinari/MachineDetails";
import { useMachineCatalog, type CatalogMachine } from "../connessione-macchinari/model";
import { useMutationOrNotify } from "../settings/notifyFailures";
import {
  addPlant,
  applyEdit,
  billLabel,
  billToSelect,
  choosePreset,
  currentPlants,
  keepAvailablePresets,
  removeEntry,
  unavailablePresets,
  UNNAMED_BILL,
  type BillConfiguration,
  type PendingEdits,
  type PlantEntry,
} from "./articleMachineConfigurationLogic";
import { withContexts } from "./cellContexts";

const TITLE = "Configurazione macchinari per distinta base";
export const UNKNOWN_PLANT_TEXT = "Impianto non disponibile";
export const NO_PRESET_TEXT = "Nessuna configurazione";

/**
 * A plant's removal from the bill behind its confirmation. A bill read again moves its plants to other
 * sections: the removal is of the plant the confirmation was opened for.
 */
function RemovePlant(props: { plantId: number; remove: (plantId: number) => void }): JSX.Element {
  const removed = createRowAtOpen(() => props.plantId);
  return (
    <DeleteConfirm
      title="Rimuovi impianto dalla distinta"
      content="Rimuovere l'impianto e le configurazioni associate da questa distinta base?"
      confirm={() => props.remove(removed.row())}
      trigger={(ref) => (
        <Button ref={ref} variant="link" color="danger" icon="link_off" onClick={removed.open}>
          Rimuovi impianto
        </Button>
      )}
    />
  );
}

function ArticleMachineConfigurationPage(
  props: WindowPageProps<{ readonly idArticolo: number }>,
): JSX.Element {
  const owner = getOwner();
  const p = usePermissions();
  const manager = useWindowManager();
  const idArticolo = props.args.idArticolo;
  const catalog = useMachineCatalog();
  const [reply] = useServerQuery(() =>
    callDescriptor(api.machine_configuration.get_article_configuration, idArticolo),
  );
  const bills = createMemo((): readonly BillConfiguration[] =>
    mapSeq(reply()?.boms ?? [], (bom) => ({
      id: bom.id,
      name: wireText(bom.name),
      plants: mapSeq(bom.plants, (entry) => ({
        plantId: entry.plant_id,
        presetIds: mapSeq(entry.preset_ids, (id) => id),
      })),
    })),
  );
  const [selected, setSelected] = createSignal<number | null>(null);
  const [pending, setPending] = createSignal<PendingEdits>(new Map());
  const [saving, setSaving] = createSignal(false);
  const [dialogOpen, setDialogOpen] = createSignal(false);
  const [chosenPlant, setChosenPlant] = createSignal<number | null>(null);
  createComputed(() => setSelected(billToSelect(bills(), untrack(selected))));

  const current = createMemo(() => currentPlants(bills(), pending(), selected()));
  const edit = (change: (plants: readonly PlantEntry[]) => readonly PlantEntry[]): void =>
    void setPending(applyEdit(bills(), pending(), selected(), saving(), change));

  const plantNames = createMemo(() => new Map(catalog.plants().map((plant) => [plant.id, plant.name])));
  const machineOfPreset = createMemo(
    () => new Map(catalog.presets().map((preset) => [preset.id, preset.machineId])),
  );
  const machinesOf = (plantId: number): readonly CatalogMachine[] =>
    catalog.machines().filter((machine) => machine.plantId === plantId);
  const presetsOfPlant = createMemo(() => {
    const plantOfMachine = new Map(catalog.machines().map((machine) => [machine.id, machine.plantId]));
    const byPlant = new Map<number, Set<number>>();
    for (const preset of catalog.presets()) {
      const plant = plantOfMachine.get(preset.machineId);
      if (plant === undefined) continue;
      const set = byPlant.get(plant) ?? new Set<number>();
      set.add(preset.id);
      byPlant.set(plant, set);
    }
    return byPlant;
  });
  const presetSet = (plantId: number): ReadonlySet<number> => presetsOfPlant().get(plantId) ?? new Set();
  const available = createMemo(() => {
    const used = new Set(current().map((entry) => entry.plantId));
    return catalog.plants().filter((plant) => !used.has(plant.id));
  });
  const chosenAvailable = (): boolean => available().some((plant) => plant.id === chosenPlant());

  const selectedBill = (): BillConfiguration | undefined => bills().find((bill) => bill.id === selected());
  const exportName = (): string => {
    const bill = selectedBill();
    return `Configurazioni ${bill ? bill.name || UNNAMED_BILL : "distinta"}`;
  };

  const mutate = useMutationOrNotify();
  const saveCall = useConnectedCall(api.machine_configuration.save_bom_configuration);
  const save = async (): Promise<void> => {
    const call = saveCall();
    const bill = selected();
    if (!call || bill === null || saving() || !pending().has(bill)) return;
    const plants = current().map((entry) => ({ plant_id: entry.plantId, preset_ids: [...entry.presetIds] }));
    setSaving(true);
    try {
      const saved = await mutate([MACHINE_DOMAIN], () => call(idArticolo, bill, plants));
      if (saved) {
        setPending((edits) => {
          const next = new Map(edits);
          next.delete(bill);
          return next;
        });
      }
    } finally {
      setSaving(false);
    }
  };
  const removePlant = (plantId: number): void => {
    const at = current().findIndex((entry) => entry.plantId === plantId);
    if (at >= 0) edit((plants) => removeEntry(plants, at));
  };
  const confirmPlant = (): void => {
    const plant = chosenPlant();
    if (plant === null || !chosenAvailable()) return;
    edit((plants) => addPlant(plants, plant));
    setDialogOpen(false);
    setChosenPlant(null);
  };

  const articleText = (): string => {
    const article = reply();
    return article ? `${wireText(article.code)} ${wireText(article.description)}` : "";
  };

  const columns = (index: () => number): TableColumns<CatalogMachine> => ({
    name: { title: "Macchina", data: "name", resizable: true },
    preset: {
      title: "Configurazione",
      noPadding: true,
      createCell: (cell) => {
        const value = (): number | null =>
          current()[index()]?.presetIds.find((id) => machineOfPreset().get(id) === cell.row().id) ?? null;
        const items = (): (readonly [number | null, string])[] => [
          [null, NO_PRESET_TEXT],
          ...catalog
            .presets()
            .filter((preset) => preset.machineId === cell.row().id)
            .map((preset) => [preset.id, preset.name] as const),
        ];
        return withContexts(owner, () => (
          <div role="group" aria-label={`Configurazione ${cell.row().name}`}>
            <InputSelect<number | null>
              tableMode
              aria-label="Configurazione"
              renderSelectedText={(chosen) => chosen?.[0] ?? NO_PRESET_TEXT}
              items={items()}
              itemMode="pair"
              value={value()}
              readonly={saving()}
              onValueChange={(preset) =>
                edit((plants) =>
                  choosePreset(plants, index(), untrack(cell.row).id, preset, (id) =>
                    machineOfPreset().get(id),
                  ),
                )
              }
            />
          </div>
        ));
      },
      exportData: (machine) => {
        const id = current()[index()]?.presetIds.find(
          (preset) => machineOfPreset().get(preset) === machine.id,
        );
        return catalog.presets().find((preset) => preset.id === id)?.name ?? NO_PRESET_TEXT;
      },
    },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) =>
        withContexts(owner, () => (
          <Button
            variant="link"
            color="text"
            icon="settings"
            aria-label="Apri impostazioni macchina"
            title="Apri impostazioni macchina"
            onClick={() => manager.open(MachineDetails, { machineId: cell.row().id })}
          />
        )),
    },
  });

  return (
    <Page fabOnSave={save} fabDisabled={saving() || selected() === null || !pending().has(selected() ?? -1)}>
      <h1 class="visually-hidden">{TITLE}</h1>
      <PageActions spacing="compact">
        <Button
          variant="outlined"
          icon="add"
          disabled={saving() || selected() === null || available().length === 0}
          onClick={() => {
            setChosenPlant(null);
            setDialogOpen(true);
          }}
        >
          Aggiungi impianto
        </Button>
      </PageActions>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12 col-md-8">
              <InputText label="Articolo" value={articleText()} readonly />
            </div>
            <div class="col-12 col-md-4">
              <InputSelect<number>
                label="Distinta base"
                items={bills().map((bill) => [bill.id, billLabel(bill, pending())] as const)}
                itemMode="pair"
                value={selected()}
                readonly={saving() || bills().length === 0}
                onValueChange={(bill) => {
                  setSelected(bill);
                  setChosenPlant(null);
                }}
              />
            </div>
          </div>
        </Card>
      </PageSection>
      <Index each={current()}>
        {(entry, i) => (
          <PageSection>
            <Card>
              <fieldset
                disabled={saving()}
                style={{ border: "0", margin: "0", padding: "0", "min-width": "0" }}
              >
                <div class="d-flex align-items-center gap-2 mb-2">
                  <h2 class="m-0 flex-grow-1" style={{ "font-size": "1.1rem", "font-weight": "600" }}>
                    {plantNames().get(entry().plantId) ?? UNKNOWN_PLANT_TEXT}
                  </h2>
                  <Show when={unavailablePresets(entry(), presetSet(entry().plantId)).length > 0}>
                    <Button
                      variant="outlined"
                      onClick={() => edit((plants) => keepAvailablePresets(plants, i, presetSet))}
                    >
                      Rimuovi configurazioni non disponibili
                    </Button>
                  </Show>
                  <RemovePlant plantId={entry().plantId} remove={removePlant} />
                </div>
                <VantrelTable<CatalogMachine>
                  contained
                  data={machinesOf(entry().plantId)}
                  rowKey={(machine) => machine.id}
                  exportName={exportName()}
                  columns={columns(() => i)}
                  columnsDisplayProps={[
                    { key: "name", width: 1, minWidth: "12rem" },
                    { key: "preset", width: 1, minWidth: "16rem" },
                    { key: "actions", width: "3.5rem", hidden: !p.impianti.CONFIGURAZIONE_MACCHINE },
                  ]}
                />
              </fieldset>
            </Card>
          </PageSection>
        )}
      </Index>
      <Dialog
        isOpen={dialogOpen()}
        onOpenChange={(open) => {
          if (!open) setDialogOpen(false);
        }}
        title="Aggiungi impianto"
        size="medium"
        onSave={confirmPlant}
        saveDisabled={!chosenAvailable()}
      >
        <InputSelect<number>
          label="Impianto"
          items={available().map((plant) => [plant.id, plant.name] as const)}
          itemMode="pair"
          value={chosenPlant()}
          onValueChange={setChosenPlant}
        />
      </Dialog>
    </Page>
  );
}

/** The plants and presets of each bill of materials of an article; it needs no machine flag. */
export const ConfigurazioneMacchinariDistintaBase = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE,
  args: { idArticolo: argument.id },
  page: ArticleMachineConfigurationPage,
});
