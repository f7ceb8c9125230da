// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import {
  ApplicationHost,
  defaultNotificationService,
  itITMessages,
  LocaleProvider,
} from "@vantrel/plinthkit";
import { stubResizeObserver } from "../../../selects/__tests__/select-test-support";
import { awaitOrNotify } from "../notifyFailures";
import { createEditorPopupState, SettingsEditorPopup, type EditorPopupState } from "../SettingsEditorPopup";
import { dangerToasts } from "./toasts";

beforeAll(() => {
  stubResizeObserver();
  vi.stubGlobal("scrollTo", vi.fn());
});
afterEach(() => {
  cleanup();
  defaultNotificationService.clear();
});

interface Location {
  readonly id: number | null;
  readonly nome: string;
}

/** A registry-like editor: the form edits the held record, the save sends it to a fake server. */
function mountEditor(options: { save?: (record: Location) => Promise<void>; withSave?: boolean } = {}) {
  let state!: EditorPopupState<Location>;
  const [saving, setSaving] = createSignal(false);
  const save = async (): Promise<void> => {
    const record = state.value();
    if (!record || !options.save) return;
    setSaving(true);
    const result = await awaitOrNotify(options.save(record));
    if (result.success) state.setValue(null);
    setSaving(false);
  };
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <ApplicationHost>
        {(() => {
          state = createEditorPopupState<Location>();
          return (
            <SettingsEditorPopup
              state={state}
              title="Ubicazione"
              onSave={options.withSave === false ? undefined : save}
              saveLoading={saving()}
            >
              <input
                aria-label="Nome"
                value={state.value()?.nome ?? ""}
                onInput={(event) => {
                  const nome = event.currentTarget.value;
                  state.setValue((previous) => (previous === null ? null : { ...previous, nome }));
                }}
              />
            </SettingsEditorPopup>
          );
        })()}
      </ApplicationHost>
    </LocaleProvider>
  ));
  const dialog = () => screen.queryByRole("dialog", { name: "Ubicazione" });
  const saveButton = () => screen.queryByRole("button", { name: "Salva" });
  const typeName = (text: string) => {
    const input = screen.getByRole("textbox", { name: "Nome" }) as HTMLInputElement;
    input.value = text;
    fireEvent.input(input);
  };
  return { state: () => state, dialog, saveButton, typeName };
}

describe("SettingsEditorPopup", () => {
  it("opens on a record, saves the edited record and closes, then drops the record", async () => {
    const saved: Location[] = [];
    const editor = mountEditor({ save: async (record) => void saved.push(record) });
    expect(editor.dialog()).toBeNull();
    editor.state().setValue({ id: 4, nome: "Magazzino" });
    await waitFor(() => expect(editor.dialog()).not.toBeNull());
    editor.typeName("Magazzino nord");
    fireEvent.click(editor.saveButton() as HTMLElement);
    await waitFor(() => expect(editor.state().isOpen()).toBe(false));
    expect(saved).toEqual([{ id: 4, nome: "Magazzino nord" }]);
    await waitFor(() => expect(editor.state().value()).toBeNull()); // after the close has finished
    expect(dangerToasts()).toEqual([]);
  });

  it("keeps the popup open with the user's input and shows the error toast when the save fails", async () => {
    const editor = mountEditor({
      save: () => Promise.reject(new Error("Il nome è già in uso")),
    });
    editor.state().setValue({ id: null, nome: "" });
    await waitFor(() => expect(editor.dialog()).not.toBeNull());
    editor.typeName("Reparto");
    fireEvent.click(editor.saveButton() as HTMLElement);
    await waitFor(() => expect(dangerToasts()).toEqual(["Il nome è già in uso"]));
    expect(editor.state().isOpen()).toBe(true);
    expect(editor.state().value()).toEqual({ id: null, nome: "Reparto" });
    expect(editor.dialog()).not.toBeNull();
    expect((screen.getByRole("textbox", { name: "Nome" }) as HTMLInputElement).value).toBe("Reparto");
  });

  it("asks its state to close from the close button and still shows the record while closing", async () => {
    const editor = mountEditor({ save: async () => undefined });
    editor.state().setValue({ id: 1, nome: "Banco" });
    await waitFor(() => expect(editor.dialog()).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    expect(editor.state().isOpen()).toBe(false);
    expect(editor.state().value()).toEqual({ id: 1, nome: "Banco" });
    await waitFor(() => expect(editor.state().value()).toBeNull());
  });

  it("a second press while the save runs joins it instead of saving twice", async () => {
    let finish!: () => void;
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const editor = mountEditor({ save });
    editor.state().setValue({ id: 2, nome: "Reparto" });
    await waitFor(() => expect(editor.dialog()).not.toBeNull());
    fireEvent.click(editor.saveButton() as HTMLElement);
    fireEvent.click(editor.saveButton() as HTMLElement);
    await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    finish();
    await waitFor(() => expect(editor.state().isOpen()).toBe(false));
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("has no save button without a save handler", async () => {
    const editor = mountEditor({ withSave: false });
    editor.state().setValue({ id: 1, nome: "Banco" });
    await waitFor(() => expect(editor.dialog()).not.toBeNull());
    expect(editor.saveButton()).toBeNull();
  });
});
