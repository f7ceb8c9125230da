// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createRoot, createSignal } from "solid-js";
import { createStore, produce } from "solid-js/store";
import { createFormDataHandler, InputNumber, type FormDataHandler } from "@vantrel/plinthkit";
import { bindInputEditor } from "../../inputs/bind-input-editor";
import { createNumberFormatter } from "../../inputs/number-formatter";
import { createCollectionEditor, type CollectionEditorOptions } from "../form-collection-editor";

afterEach(cleanup);

interface Line {
  id: number;
  qty: number | null;
  readOnly?: boolean;
}

const formatter = createNumberFormatter(false);

function setup(lines: Line[]) {
  return createRoot((dispose) => {
    const [source] = createSignal<{ n: number } | null>({ n: 1 });
    const form = createFormDataHandler(source);
    const [rows, setRows] = createStore<Line[]>(lines);
    const options: CollectionEditorOptions<number, Line, number | null> = {
      row: (key) => rows.find((line) => line.id === key),
      value: (row) => row.qty,
      setValue: (row, value) => setRows((line) => line.id === row.id, "qty", value),
      format: () => formatter,
      validate: (_row, value) => value === null || value >= 0,
      editable: (row) => row.readOnly !== true,
    };
    const editor = form.collectionEditor(options);
    return { form: form as FormDataHandler, rows, setRows, editor, dispose };
  });
}

describe("createCollectionEditor", () => {
  it("keeps drafts until committed, counting the form dirty meanwhile", () => {
    const { form, rows, editor, dispose } = setup([{ id: 1, qty: 2 }]);
    const cell = editor.editorFor(1);
    cell.updateDraft("5", false);
    expect(editor.dirty()).toBe(true);
    expect(form.dirty()).toBe(true);
    expect(rows[0]?.qty).toBe(2);
    expect(cell.commit()).toBe(true);
    expect(rows[0]?.qty).toBe(5);
    expect(form.dirty()).toBe(false);
    dispose();
  });

  it("drops a draft equal to the shown text, and one whose row changed underneath", () => {
    const { setRows, editor, dispose } = setup([{ id: 1, qty: 2 }]);
    const cell = editor.editorFor(1);
    cell.updateDraft("2", false);
    expect(editor.dirty()).toBe(false);
    cell.updateDraft("7", false);
    setRows(produce((lines) => void (lines[0] && (lines[0].qty = 3))));
    expect(editor.dirty()).toBe(false);
    expect(cell.state()).toMatchObject({ kind: "ready", value: 3, draft: undefined });
    dispose();
  });

  it.each([
    ["abc", "invalid text"],
    ["-1", "a value its validation refuses"],
  ])("marks %j invalid (%s) and keeps the draft", (text) => {
    const { form, rows, editor, dispose } = setup([{ id: 1, qty: 2 }]);
    const cell = editor.editorFor(1);
    cell.updateDraft(text, false);
    expect(cell.commit()).toBe(false);
    expect(cell.state()).toMatchObject({ draft: { text, invalid: true } });
    expect(form.validate()).toBe(false);
    expect(rows[0]?.qty).toBe(2);
    dispose();
  });

  it("ignores read-only and missing rows, and a prepared commit overtaken by a change", () => {
    const { setRows, editor, dispose } = setup([
      { id: 1, qty: 1, readOnly: true },
      { id: 2, qty: 2 },
    ]);
    editor.editorFor(1).updateDraft("9", false);
    editor.editorFor(3).updateDraft("9", false);
    expect(editor.dirty()).toBe(false);
    expect(editor.editorFor(3).state()).toEqual({ kind: "retired" });
    const cell = editor.editorFor(2);
    cell.updateDraft("8", false);
    const run = cell.prepareCommit();
    cell.updateDraft("6", false);
    expect(run?.()).toBe(false);
    expect(run?.()).toBe(false);
    setRows(1, "qty", 4);
    expect(editor.dirty()).toBe(false);
    dispose();
  });

  it("commits pending drafts on the form's validation and is reset by a load", () => {
    const { form, rows, editor, dispose } = setup([{ id: 1, qty: 2 }]);
    editor.editorFor(1).updateDraft("3", false);
    expect(form.validate()).toBe(true);
    expect(rows[0]?.qty).toBe(3);
    editor.editorFor(1).updateDraft("4", false);
    form.reset();
    expect(editor.dirty()).toBe(false);
    dispose();
  });

  it("reports several cleanup failures together", () => {
    const unregister = vi.fn(() => {
      throw new Error("a");
    });
    const editor = createRoot(() =>
      createCollectionEditor<number, Line, number | null>(
        {
          row: () => undefined,
          value: (row) => row.qty,
          setValue: () => undefined,
          format: () => formatter,
          validate: () => true,
          editable: () => true,
        },
        {
          registerValidation: () => unregister,
          onDispose: () => {
            throw new Error("b");
          },
        },
      ),
    );
    const failure = (() => {
      try {
        editor.dispose();
      } catch (error) {
        return error;
      }
    })();
    expect(failure).toBeInstanceOf(AggregateError);
    expect(failure).toMatchObject({ message: "Collection editor cleanup failed." });
    expect((failure as AggregateError).errors.map((error: Error) => error.message)).toEqual(["a", "b"]);
  });
});

describe("bindInputEditor", () => {
  it("types into a grid cell through its draft and commits on Enter", () => {
    const { rows, editor, dispose } = setup([{ id: 1, qty: 2 }]);
    const view = render(() => (
      <InputNumber tableMode editor={bindInputEditor(() => editor.editorFor(1))} aria-label="Quantità" />
    ));
    const input = view.getByLabelText("Quantità") as HTMLInputElement;
    expect(input.value).toBe("2");
    input.value = "12";
    fireEvent.input(input);
    expect(editor.dirty()).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(rows[0]?.qty).toBe(12);
    expect(input.value).toBe("12");
    dispose();
  });
});
