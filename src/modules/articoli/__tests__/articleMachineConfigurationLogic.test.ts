import { describe, expect, it } from "vitest";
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
  type BillConfiguration,
  type PendingEdits,
} from "../articleMachineConfigurationLogic";

// Presets 1 and 2 belong to machine 10, preset 3 to machine 11; preset 9 is gone.
const machineOf = (preset: number): number | undefined => ({ 1: 10, 2: 10, 3: 11 })[preset];
const bills: BillConfiguration[] = [
  { id: 5, name: "Distinta principale", plants: [{ plantId: 1, presetIds: [1, 3] }] },
  { id: 6, name: "", plants: [] },
];

describe("editing a bill's plants", () => {
  it.each([
    ["choosing B for a machine holding A replaces it", 10, 2, [3, 2]],
    ["choosing none removes the machine's preset", 10, null, [3]],
    ["choosing for another machine keeps the others in order", 11, null, [1]],
  ] as const)("%s", (_, machine, preset, presetIds) => {
    const plants = choosePreset(bills[0]?.plants ?? [], 0, machine, preset, machineOf);
    expect(plants).toEqual([{ plantId: 1, presetIds }]);
  });

  it("removes an entry, adds a plant, keeps only the presets of the plant", () => {
    const plants = [{ plantId: 1, presetIds: [1, 9, 3] }];
    expect(removeEntry(plants, 0)).toEqual([]);
    expect(addPlant(plants, 2)).toEqual([...plants, { plantId: 2, presetIds: [] }]);
    const ofPlant = (): ReadonlySet<number> => new Set([1, 2, 3]);
    expect(unavailablePresets(plants[0] as never, ofPlant())).toEqual([9]);
    expect(keepAvailablePresets(plants, 0, ofPlant)).toEqual([{ plantId: 1, presetIds: [1, 3] }]);
  });

  it("keeps an edit per bill across switches and marks each bill holding one", () => {
    let pending: PendingEdits = new Map();
    pending = applyEdit(bills, pending, 5, false, (plants) => removeEntry(plants, 0));
    pending = applyEdit(bills, pending, 6, false, (plants) => addPlant(plants, 3));
    expect(currentPlants(bills, pending, 5)).toEqual([]);
    expect(currentPlants(bills, pending, 6)).toEqual([{ plantId: 3, presetIds: [] }]);
    expect(bills.map((bill) => billLabel(bill, pending))).toEqual([
      "Distinta principale *",
      "Distinta base *",
    ]);
    expect(billLabel(bills[1] as BillConfiguration, new Map())).toBe("Distinta base");
  });

  it("changes nothing while saving or with no bill", () => {
    const pending: PendingEdits = new Map();
    expect(applyEdit(bills, pending, 5, true, () => [])).toBe(pending);
    expect(applyEdit(bills, pending, null, false, () => [])).toBe(pending);
  });

  it.each([
    [5, 5],
    [7, 5],
    [null, 5],
  ])("selects %s as %s among the bills", (selected, expected) => {
    expect(billToSelect(bills, selected)).toBe(expected);
  });

  it("selects nothing for an article without bills", () => {
    expect(billToSelect([], 5)).toBeNull();
    expect(currentPlants([], new Map(), null)).toEqual([]);
  });
});
