// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { defaultNotificationService } from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { BROADCAST_TIMEOUT } from "../../../remote-services/errors";
import { BROADCAST_TIMEOUT_MS } from "../../../remote-services/invalidationCoordinator";
import type { MachineCatalog } from "../../../tavix-api/types";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { ConnessioneMacchinari } from "../ConnessioneMacchinari";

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
