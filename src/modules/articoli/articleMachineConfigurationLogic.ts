/** A plant a bill may be produced on, with the presets chosen for its machines. */
export interface PlantEntry {
  readonly plantId: number;
  readonly presetIds: readonly number[];
}

/** A bill of materials of the article with its plants as the server keeps them. */
export interface BillConfiguration {
  readonly id: number;
  readonly name: string;
  readonly plants: readonly PlantEntry[];
}

export type PendingEdits = ReadonlyMap<number, readonly PlantEntry[]>;

export const UNNAMED_BILL = "Distinta base";

/** The plants shown for the selected bill: its pending edit when it has one, else the server's. */
export function currentPlants(
  bills: readonly BillConfiguration[],
  pending: PendingEdits,
  selected: number | null,
): readonly PlantEntry[] {
  if (selected === null) return [];
  return pending.get(selected) ?? bills.find((bill) => bill.id === selected)?.plants ?? [];
}

/** The bill to select once the bills change: the selected one while it is there, else the first. */
export function billToSelect(bills: readonly BillConfiguration[], selected: number | null): number | null {
  if (selected !== null && bills.some((bill) => bill.id === selected)) return selected;
  return bills[0]?.id ?? null;
}

/** A bill's item in the select: its name, or "Distinta base" for none, and " *" while it has a pending edit. */
export function billLabel(bill: BillConfiguration, pending: PendingEdits): string {
  return `${bill.name === "" ? UNNAMED_BILL : bill.name}${pending.has(bill.id) ? " *" : ""}`;
}

/**
 * One editing step: nothing while no bill is selected or a save runs; otherwise the selected bill's
 * pending edit becomes the change applied to its current plants.
 */
export function applyEdit(
  bills: readonly BillConfiguration[],
  pending: PendingEdits,
  selected: number | null,
  saving: boolean,
  change: (plants: readonly PlantEntry[]) => readonly PlantEntry[],
): PendingEdits {
  if (selected === null || saving) return pending;
  const next = new Map(pending);
  next.set(selected, change(currentPlants(bills, pending, selected)));
  return next;
}

const replaceAt = (
  plants: readonly PlantEntry[],
  index: number,
  change: (entry: PlantEntry) => PlantEntry,
): readonly PlantEntry[] => plants.map((entry, i) => (i === index ? change(entry) : entry));

/**
 * Chooses preset `preset` (or none) for machine `machine` in entry `index`: every preset of that machine
 * goes, then the chosen one is appended; presets of other machines keep their order.
 */
export function choosePreset(
  plants: readonly PlantEntry[],
  index: number,
  machine: number,
  preset: number | null,
  machineOfPreset: (preset: number) => number | undefined,
): readonly PlantEntry[] {
  return replaceAt(plants, index, (entry) => {
    const kept = entry.presetIds.filter((id) => machineOfPreset(id) !== machine);
    return { ...entry, presetIds: preset === null ? kept : [...kept, preset] };
  });
}

export function removeEntry(plants: readonly PlantEntry[], index: number): readonly PlantEntry[] {
  return plants.filter((_, i) => i !== index);
}

/** Keeps only the presets of entry `index` that are presets of its plant. */
export function keepAvailablePresets(
  plants: readonly PlantEntry[],
  index: number,
  presetsOfPlant: (plant: number) => ReadonlySet<number>,
): readonly PlantEntry[] {
  return replaceAt(plants, index, (entry) => {
    const available = presetsOfPlant(entry.plantId);
    return { ...entry, presetIds: entry.presetIds.filter((id) => available.has(id)) };
  });
}

export function addPlant(plants: readonly PlantEntry[], plantId: number): readonly PlantEntry[] {
  return [...plants, { plantId, presetIds: [] }];
}

/** The entry's presets that are not presets of its plant: deleted, or of a machine moved elsewhere. */
export function unavailablePresets(
  entry: PlantEntry,
  presetsOfPlant: ReadonlySet<number>,
): readonly number[] {
  return entry.presetIds.filter((id) => !presetsOfPlant.has(id));
}
