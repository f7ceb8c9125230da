// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { defaultNotificationService } from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { BROADCAST_TIMEOUT } from "../../../remote-services/errors";
import { BROADCAST_TIMEOUT_MS } from "../../../remote-services/invalidationCoordinator";
import { api } from "../../../tavix-api";
import type { MachineCatalog, MachinePreset } from "../../../tavix-api/types";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { recordBodies } from "../../articoli/__tests__/requestBodies";
import { ConnessioneMacchinari } from "../ConnessioneMacchinari";
import { MachineDetails } from "../MachineDetails";
import { MACHINE_DOMAIN } from "../MachineEditors";
import { PlantMachines } from "../PlantMachines";

beforeAll(() => {
  stubLayoutApis();
  vi.stubGlobal("scrollTo", vi.fn());
});
afterEach(() => {
  cleanup();
  defaultNotificationService.clear();
  vi.useRealTimers();
});

const catalog: MachineCatalog = {
  plants: [{ id: 1, location_id: 1, name: "Linea 1" }],
  machines: [],
  presets: [],
  locations: [{ "0": 1, "1": "Magazzino centrale" }],
};

describe("the plant editor", () => {
  it("keeps its input when the save's broadcast does not come within its time, with one notice", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const shown = await renderWindow(ConnessioneMacchinari, undefined, {
      permissions: allPermissions(),
      answers: {
        "machine_configuration::get_catalog": catalog,
        "machine_configuration::save_plant": undefined,
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Modifica impianto" }));
    const name = (await screen.findByLabelText(/^Nome impianto/)) as HTMLInputElement;
    fireEvent.input(name, { target: { value: "Linea 1 nord" } });
    fireEvent.change(name);
    const save = screen.getByRole("button", { name: "Salva" });
    await waitFor(() => expect(save).toHaveProperty("disabled", false));
    fireEvent.click(save);
    await waitFor(() =>
      expect(shown.server.calls.map((call) => call.path)).toContain("machine_configuration::save_plant"),
    );
    // The server stored the change, but its event never comes.
    await vi.advanceTimersByTimeAsync(BROADCAST_TIMEOUT_MS - 1_000);
    expect(screen.queryAllByText(BROADCAST_TIMEOUT)).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    await waitFor(() => expect(screen.getAllByText(BROADCAST_TIMEOUT)).toHaveLength(1));
    expect(screen.getByRole("dialog", { name: "Modifica impianto" })).toBeTruthy();
    expect(name.value).toBe("Linea 1 nord");
    await waitFor(() => expect(save).toHaveProperty("disabled", false));
  });
});

const twoMachines: MachineCatalog = {
  ...catalog,
  machines: [
    { id: 1, plant_id: 1, name: "Pressa", variable_names: [] },
    { id: 2, plant_id: 1, name: "Tornio", variable_names: [] },
  ],
};
const preset = (id: number, name: string): MachinePreset => ({
  id: { variant: "Some", value: id },
  machine_id: 1,
  name,
  values: [],
});

describe("a row's delete in a list read again while its confirmation is open", () => {
  it.each([
    {
      name: "a plant's machine",
      open: () => renderWindow(PlantMachines, { plantId: 1 }, { permissions: allPermissions(), answers: {} }),
      path: "machine_configuration::delete_machine",
      list: "machine_configuration::get_catalog",
      before: twoMachines,
      after: { ...twoMachines, machines: twoMachines.machines.slice(1) },
      button: "Elimina macchina",
      named: "Eliminare “Pressa”?",
      direct: () => api.machine_configuration.delete_machine(1),
    },
    {
      name: "a machine's preset",
      open: () =>
        renderWindow(MachineDetails, { machineId: 1 }, { permissions: allPermissions(), answers: {} }),
      path: "machine_configuration::delete_preset",
      list: "machine_configuration::get_presets",
      before: [preset(10, "Estate"), preset(11, "Inverno")],
      after: [preset(11, "Inverno")],
      tab: "Configurazioni",
      button: "Elimina configurazione",
      named: "Eliminare “Estate”?",
      direct: () => api.machine_configuration.delete_preset(1, 10),
    },
  ])("names and deletes the row it was opened for: $name", async (testCase) => {
    const shown = await testCase.open();
    shown.server.answer("machine_configuration::get_catalog", twoMachines);
    shown.server.answer(testCase.list, testCase.before);
    shown.server.answer(testCase.path, undefined);
    const bodies = recordBodies(shown.server);
    shown.invalidate(MACHINE_DOMAIN);
    if (testCase.tab) fireEvent.click(await screen.findByRole("tab", { name: testCase.tab }));
    await waitFor(() => expect(screen.getAllByRole("button", { name: testCase.button })).toHaveLength(2));
    fireEvent.click(screen.getAllByRole("button", { name: testCase.button })[0] as HTMLElement);
    const confirm = await screen.findByRole("button", { name: "Elimina" });
    // Another client deletes that row: the list read again shows the next row in its element.
    shown.server.answer(testCase.list, testCase.after);
    shown.invalidate(MACHINE_DOMAIN);
    await waitFor(() => expect(screen.getAllByRole("button", { name: testCase.button })).toHaveLength(1));
    expect(screen.getByText(testCase.named)).toBeTruthy();
    fireEvent.click(confirm);
    await waitFor(() => expect(bodies(testCase.path)).toHaveLength(1));
    await testCase.direct();
    const [sent, expected] = bodies(testCase.path);
    expect(sent).toBe(expected);
  });
});
