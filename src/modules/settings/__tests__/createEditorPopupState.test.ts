import { describe, expect, it } from "vitest";
import { createRoot } from "solid-js";
import { createEditorPopupState, type EditorPopupState } from "../createEditorPopupState";

interface Agent {
  readonly id: number | null;
  readonly nome: string;
}
const BLANK: Agent = { id: null, nome: "" };
const ROSSI: Agent = { id: 3, nome: "Rossi" };

/** What a form field does: a copy of the held record with one field replaced, nothing while none is held. */
const editName = (state: EditorPopupState<Agent>, nome: string) =>
  state.setValue((previous) => (previous === null ? null : { ...previous, nome }));

const withState = (run: (state: EditorPopupState<Agent>) => void): void =>
  createRoot((dispose) => {
    run(createEditorPopupState<Agent>());
    dispose();
  });

describe("createEditorPopupState", () => {
  it("starts closed and empty; a record opens it; a field edit replaces the record", () =>
    withState((state) => {
      expect([state.value(), state.isOpen()]).toEqual([null, false]);
      expect(state.setValue(BLANK)).toBe(BLANK);
      expect([state.value(), state.isOpen()]).toEqual([BLANK, true]);
      expect(editName(state, "Bianchi")).toEqual({ id: null, nome: "Bianchi" });
      expect(state.value()).toEqual({ id: null, nome: "Bianchi" });
    }));

  it.each([
    ["setting null", (state: EditorPopupState<Agent>) => state.setValue(null)],
    ["a function returning null", (state: EditorPopupState<Agent>) => state.setValue(() => null)],
    ["a function returning nothing", (state: EditorPopupState<Agent>) => state.setValue(() => undefined)],
    ["requestClose", (state: EditorPopupState<Agent>) => state.requestClose()],
  ])("%s closes the popup but keeps the record until finishClose", (_case, close) =>
    withState((state) => {
      state.setValue(ROSSI);
      close(state);
      expect([state.value(), state.isOpen()]).toEqual([ROSSI, false]);
      state.finishClose();
      expect([state.value(), state.isOpen()]).toEqual([null, false]);
    }),
  );

  it("a record set while the popup is closing reopens it with the new record", () =>
    withState((state) => {
      state.setValue(ROSSI);
      state.requestClose();
      state.setValue(BLANK);
      expect([state.value(), state.isOpen()]).toEqual([BLANK, true]);
    }));

  it("a field edit after finishClose leaves the value null and the popup closed", () =>
    withState((state) => {
      state.setValue(ROSSI);
      state.requestClose();
      state.finishClose();
      expect(editName(state, "Verdi")).toBeNull();
      expect([state.value(), state.isOpen()]).toEqual([null, false]);
    }));

  it("a function is given the current record", () =>
    withState((state) => {
      const seen: (Agent | null)[] = [];
      state.setValue((previous) => (seen.push(previous), ROSSI));
      state.setValue((previous) => (seen.push(previous), previous));
      expect(seen).toEqual([null, ROSSI]);
      expect(state.isOpen()).toBe(true);
    }));
});
