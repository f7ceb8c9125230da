// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import {
  ApplicationHost,
  defaultNotificationService,
  InputText,
  itITMessages,
  LocaleProvider,
} from "@vantrel/plinthkit";
import { stubResizeObserver } from "../../../selects/__tests__/select-test-support";
import { createEditorPopupState, type EditorPopupState } from "../../settings/createEditorPopupState";
import { duplicatedPreset, MachineEditorPopup, presetEditorValue } from "../MachineEditors";
import { isLoggingValid, withMode } from "../VariableLoggingEditor";

beforeAll(() => {
  stubResizeObserver();
  vi.stubGlobal("scrollTo", vi.fn());
});
afterEach(() => {
  cleanup();
  defaultNotificationService.clear();
});

interface Named {
  readonly name: string;
  readonly parts: readonly string[];
}

function mountPopup(save: (value: Named) => Promise<boolean>) {
  let state!: EditorPopupState<Named>;
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <ApplicationHost>
        {(() => {
          state = createEditorPopupState<Named>();
          return (
            <MachineEditorPopup
              state={state}
              title="Prova"
              valid={(value) => value.name.trim() !== ""}
              save={save}
              structureKey={(value) => value.parts.length}
            >
              {() => <InputText label="Nome" field="name" />}
            </MachineEditorPopup>
          );
        })()}
      </ApplicationHost>
    </LocaleProvider>
  ));
  return state;
}

const typeInto = (label: string, text: string): void => {
  const input = screen.getByLabelText(label) as HTMLInputElement;
  fireEvent.input(input, { target: { value: text } });
  fireEvent.change(input);
};

describe("the machine editor popup", () => {
  it("saves what was typed, untrimmed, and closes only when the save answers true", async () => {
    const save = vi.fn(() => Promise.resolve(false));
    const state = mountPopup(save);
    state.setValue({ name: "", parts: [] });
    const button = await screen.findByRole("button", { name: "Salva" });
    expect(button).toHaveProperty("disabled", true);
    typeInto("Nome", " Forno ");
    await waitFor(() => expect(button).toHaveProperty("disabled", false));
    fireEvent.click(button);
    await waitFor(() => expect(save).toHaveBeenCalledWith({ name: " Forno ", parts: [] }));
    expect(state.isOpen()).toBe(true);
    await waitFor(() => expect(button).toHaveProperty("disabled", false));
    save.mockResolvedValueOnce(true);
    fireEvent.click(button);
    await waitFor(() => expect(state.isOpen()).toBe(false));
  });

  it("cannot be closed by Escape or its close button while it saves", async () => {
    let finish!: (saved: boolean) => void;
    const state = mountPopup(() => new Promise<boolean>((resolve) => (finish = resolve)));
    state.setValue({ name: "Forno", parts: [] });
    fireEvent.click(await screen.findByRole("button", { name: "Salva" }));
    await waitFor(() => expect(finish).toBeTypeOf("function"));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    expect(state.isOpen()).toBe(true);
    finish(false);
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Salva" })).toHaveProperty("disabled", false),
    );
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    await waitFor(() => expect(state.isOpen()).toBe(false));
  });

  it("takes a fresh copy when the structure changes, keeping the rest of the value", async () => {
    const save = vi.fn(() => Promise.resolve(true));
    const state = mountPopup(save);
    state.setValue({ name: "A", parts: [] });
    await screen.findByRole("button", { name: "Salva" });
    state.setValue({ name: "B", parts: ["x"] });
    await waitFor(() => expect((screen.getByLabelText("Nome") as HTMLInputElement).value).toBe("B"));
  });
});

describe("preset editor values", () => {
  const preset = {
    id: 4,
    machineId: 1,
    name: "Forno",
    values: [
      { name: "Velocità", value: "12" },
      { name: "Vecchia", value: "3" },
    ],
  };

  it("list the machine's names first, then the preset's own, each with its value or empty", () => {
    expect(presetEditorValue(1, ["Temperatura", "Velocità"], preset)).toEqual({
      id: 4,
      machineId: 1,
      name: "Forno",
      values: [
        { name: "Temperatura", value: "" },
        { name: "Velocità", value: "12" },
        { name: "Vecchia", value: "3" },
      ],
    });
    expect(presetEditorValue(1, ["T"], null)).toEqual({
      id: null,
      machineId: 1,
      name: "",
      values: [{ name: "T", value: "" }],
    });
  });

  it("copy a preset without its id under a name ending in (copia)", () => {
    expect(duplicatedPreset(1, [], preset)).toMatchObject({ id: null, name: "Forno (copia)" });
  });
});

describe("the logging switch", () => {
  it.each([
    [{ mode: 0, intervalSeconds: 0 }, 2, 1],
    [{ mode: 2, intervalSeconds: 30 }, 2, 30],
    [{ mode: 2, intervalSeconds: 30 }, 1, 0],
    [{ mode: 2, intervalSeconds: 30 }, 0, 0],
  ] as const)("%j to mode %i keeps %i s", (entry, mode, interval) => {
    expect(withMode({ variable: "v", ...entry }, mode)).toEqual({
      variable: "v",
      mode,
      intervalSeconds: interval,
    });
  });

  it.each([
    [1, 0, true],
    [2, 0, false],
    [2, 1, true],
    [2, 86_400, true],
    [2, 86_401, false],
    [2, 1.5, false],
  ])("mode %i with %f s is valid: %s", (mode, intervalSeconds, valid) => {
    expect(isLoggingValid({ variable: "v", mode, intervalSeconds })).toBe(valid);
  });
});
