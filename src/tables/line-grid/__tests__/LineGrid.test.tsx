// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { createFormDataHandler, Form, OverlayHost, type FormDataHandler } from "@vantrel/plinthkit";
import { openExportMenu, withEnvironment } from "../../__tests__/table-environment";
import { LineGrid, type LineGridColumn } from "../LineGrid";
import { numberEditor, textEditor } from "../line-editors";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";

const exportTable = vi.hoisted(() => vi.fn());
vi.mock("../../../tavix-api", () => ({ api: { table_exports: { export_table: exportTable } } }));

beforeAll(() => {
  stubLayoutApis();
  // jsdom lays nothing out, so every element counts as visible to the focus order.
  Object.defineProperty(HTMLElement.prototype, "checkVisibility", { value: () => true, configurable: true });
});
afterEach(() => {
  cleanup();
  exportTable.mockReset();
  delete (globalThis as Record<string, unknown>).showSaveFilePicker;
});

interface Line {
  id: number | null;
  name: string;
  qty: number;
}
interface LineDocument {
  lines: Line[];
}

const columns: Record<string, LineGridColumn<Line>> = {
  nome: { title: "Nome", text: (line) => line.name, editor: textEditor<Line>("name") },
  qta: {
    title: "QTA",
    text: (line) => line.qty,
    align: "right",
    exportKind: "number",
    editor: numberEditor<Line>("qty"),
  },
};
/** A select's field: a button that chooses a value, as the toolkit's selects are. */
const selectLike: LineGridColumn<Line> = {
  title: "Tipo",
  text: (line) => line.qty,
  editor: (cell) => (
    <button
      type="button"
      role="combobox"
      aria-label={cell.label}
      onClick={() => {
        cell.update((line) => ({ ...line, qty: 7 }));
        cell.focusNextLater();
      }}
    >
      {cell.row().qty}
    </button>
  ),
};
const display = [
  { key: "nome", width: 1, minWidth: "10rem" },
  { key: "qta", width: "8rem" },
];
const emptyLine = (): Line => ({ id: null, name: "", qty: 0 });
const hasContent = (line: Line): boolean => line.name !== "" || line.qty !== 0;

const A: Line = { id: 1, name: "Viti", qty: 3 };
const B: Line = { id: 2, name: "Dadi", qty: 0 };

const OPEN_POPOVER = "[data-plinthkit-floating-layer]:not([hidden]):not([inert]) [role=dialog]";

interface Ui {
  readonly form: FormDataHandler<LineDocument>;
  readonly loaded: LineDocument;
  /** Each shown line: its inputs' values, or its cells' texts in `view`. */
  lines(): string[][];
  type(line: number, column: "Nome" | "QTA", text: string, enter?: boolean): void;
  remove(line: number): Promise<void>;
  focused(): string;
  exported(): Promise<unknown>;
}

interface GridOptions {
  readonly view?: boolean;
  readonly columns?: Record<string, LineGridColumn<Line>>;
  readonly deleteDisabled?: (line: Line, trailing: boolean) => boolean;
}

function mount(lines: Line[], options: GridOptions = {}): Ui {
  const loaded: LineDocument = { lines };
  const [source] = createSignal<LineDocument | null>(loaded);
  let form!: FormDataHandler<LineDocument>;
  const screen = render(
    withEnvironment(() => {
      form = createFormDataHandler(source);
      return (
        <OverlayHost>
          <Form formDataHandler={form}>
            <LineGrid<Line>
              path="lines"
              view={options.view}
              columns={options.columns ?? columns}
              columnsDisplayProps={display}
              emptyRow={emptyLine}
              hasContent={hasContent}
              exportName="Righe"
              delete={{
                label: "Elimina riga",
                title: "Elimina riga",
                content: "Sei sicuro?",
                disabled: options.deleteDisabled,
              }}
            />
          </Form>
        </OverlayHost>
      );
    }),
  );
  const rows = (): HTMLTableRowElement[] =>
    [...screen.container.querySelectorAll<HTMLTableRowElement>("tbody tr[aria-rowindex]")].filter(
      (row) => !row.hidden,
    );
  const input = (line: number, column: string): HTMLInputElement => {
    const found = rows()[line]?.querySelector<HTMLInputElement>(`input[aria-label="${column}"]`);
    if (!found) throw new Error(`no ${column} input on line ${line}`);
    return found;
  };
  return {
    form,
    loaded,
    lines: () =>
      rows().map((row) =>
        [...row.cells]
          .filter((cell) => !cell.hidden && cell.querySelector("button") === null)
          .map((cell) => cell.querySelector("input")?.value ?? cell.textContent ?? ""),
      ),
    type: (line, column, text, enter = true) => {
      const element = input(line, column);
      element.focus();
      element.value = text;
      fireEvent.input(element);
      if (enter) fireEvent.keyDown(element, { key: "Enter" });
    },
    remove: async (line) => {
      const button = rows()[line]?.querySelector<HTMLButtonElement>('button[aria-label="Elimina riga"]');
      if (!button) throw new Error(`no delete button on line ${line}`);
      fireEvent.click(button);
      const confirm = await waitFor(() => {
        const found = [...document.querySelectorAll(`${OPEN_POPOVER} button`)].find((b) =>
          b.textContent?.endsWith("Elimina"),
        );
        if (!found) throw new Error("the confirmation did not open");
        return found;
      });
      fireEvent.click(confirm);
      await waitFor(() => expect(document.querySelector(OPEN_POPOVER)).toBeNull());
    },
    focused: () => {
      const active = document.activeElement as HTMLInputElement | null;
      const row = rows().findIndex((r) => r.contains(active));
      return `${row}:${active?.getAttribute("aria-label") ?? ""}`;
    },
    exported: async () => {
      (globalThis as Record<string, unknown>).showSaveFilePicker = async () => ({
        createWritable: async () => ({
          write: async () => undefined,
          close: async () => undefined,
          abort: async () => undefined,
        }),
      });
      exportTable.mockResolvedValue({
        stream: { next: async () => ({ done: true, value: undefined }), cancel: async () => undefined },
      });
      // The connection opens on the next turns.
      await new Promise((resolve) => setTimeout(resolve, 0));
      await openExportMenu(screen, /Export to Excel/);
      await waitFor(() => expect(exportTable).toHaveBeenCalledTimes(1));
      return exportTable.mock.calls[0]?.[0];
    },
  };
}

interface Case {
  readonly name: string;
  readonly lines: Line[];
  readonly grid?: GridOptions;
  readonly act?: (ui: Ui) => Promise<void> | void;
  /** What the grid shows afterwards, line by line. */
  readonly shown: string[][];
  /** The form's value of the field. */
  readonly value: Line[];
  readonly check?: (ui: Ui) => Promise<void> | void;
}

const cases: Case[] = [
  {
    name: "an empty list gets one empty line, which is never part of the value",
    lines: [],
    shown: [["", "0"]],
    value: [],
  },
  {
    name: "typing in the trailing line adds a new trailing line, which is neither saved nor exported",
    lines: [A],
    act: (ui) => ui.type(1, "Nome", "Rondelle"),
    shown: [
      ["Viti", "3"],
      ["Rondelle", "0"],
      ["", "0"],
    ],
    value: [A, { id: null, name: "Rondelle", qty: 0 }],
    check: async (ui) =>
      expect(await ui.exported()).toEqual({
        name: "Righe",
        columns: [
          expect.objectContaining({
            name: "Nome",
            strings: [
              { variant: "Some", value: "Viti" },
              { variant: "Some", value: "Rondelle" },
            ],
          }),
          expect.objectContaining({
            name: "QTA",
            numbers: [
              { variant: "Some", value: 3 },
              { variant: "Some", value: 0 },
            ],
          }),
        ],
      }),
  },
  {
    name: "a trailing line filled with a number gains its successor too",
    lines: [],
    act: (ui) => ui.type(0, "QTA", "2,5"),
    shown: [
      ["", "2.5"],
      ["", "0"],
    ],
    value: [{ id: null, name: "", qty: 2.5 }],
  },
  {
    name: "a cleared number cell writes 0",
    lines: [A],
    act: (ui) => ui.type(0, "QTA", ""),
    shown: [
      ["Viti", "0"],
      ["", "0"],
    ],
    value: [{ ...A, qty: 0 }],
  },
  {
    name: "deleting a line keeps exactly one trailing line",
    lines: [A, B],
    act: (ui) => ui.remove(0),
    shown: [
      ["Dadi", "0"],
      ["", "0"],
    ],
    value: [B],
  },
  {
    name: "deleting the last filled line leaves exactly one empty line",
    lines: [A],
    act: (ui) => ui.remove(0),
    shown: [["", "0"]],
    value: [],
  },
  {
    name: "deleting the trailing line puts a new one in its place",
    lines: [A],
    act: (ui) => ui.remove(1),
    shown: [
      ["Viti", "3"],
      ["", "0"],
    ],
    value: [A],
  },
  {
    name: "loaded lines come as they are and leave the form clean",
    lines: [A, B],
    shown: [
      ["Viti", "3"],
      ["Dadi", "0"],
      ["", "0"],
    ],
    value: [A, B],
    check: (ui) => {
      expect(ui.form.getValue()?.lines).toBe(ui.loaded.lines);
      expect(ui.form.dirty()).toBe(false);
    },
  },
  {
    name: "an edit makes the form dirty",
    lines: [A],
    act: (ui) => ui.type(0, "Nome", "Bulloni"),
    shown: [
      ["Bulloni", "3"],
      ["", "0"],
    ],
    value: [{ ...A, name: "Bulloni" }],
    check: (ui) => expect(ui.form.dirty()).toBe(true),
  },
  {
    name: "view shows plain texts, no delete column and no trailing line, and exports every line",
    lines: [A, B],
    grid: { view: true },
    shown: [
      ["Viti", "3"],
      ["Dadi", "0"],
    ],
    value: [A, B],
    check: async (ui) => {
      expect(document.querySelectorAll("input, button[aria-label='Elimina riga']")).toHaveLength(0);
      expect(document.querySelectorAll("thead th")).toHaveLength(2);
      expect(await ui.exported()).toMatchObject({
        columns: [
          { strings: [{ value: "Viti" }, { value: "Dadi" }] },
          { numbers: [{ value: 3 }, { value: 0 }] },
        ],
      });
    },
  },
  {
    name: "Enter moves to the next cell past the delete button, and stays on the last one",
    lines: [A],
    check: (ui) => {
      const steps: string[] = [];
      ui.type(0, "Nome", "Viti", true);
      steps.push(ui.focused());
      ui.type(0, "QTA", "3", true);
      steps.push(ui.focused());
      ui.type(1, "QTA", "0", true);
      steps.push(ui.focused());
      expect(steps).toEqual(["0:QTA", "1:Nome", "1:QTA"]);
    },
    shown: [
      ["Viti", "3"],
      ["", "0"],
    ],
    value: [A],
  },
  {
    name: "a delete button can be disabled on the trailing line",
    lines: [A],
    grid: { deleteDisabled: (_line, trailing) => trailing },
    shown: [
      ["Viti", "3"],
      ["", "0"],
    ],
    value: [A],
    check: () =>
      expect(
        [...document.querySelectorAll<HTMLButtonElement>("button[aria-label='Elimina riga']")].map(
          (button) => button.disabled,
        ),
      ).toEqual([false, true]),
  },
  {
    name: "a select cell moves the focus on the next task, and Enter in a text moves into a select",
    lines: [],
    grid: { columns: { ...columns, qta: selectLike } },
    act: async (ui) => {
      ui.type(0, "Nome", "Viti");
      expect(ui.focused()).toBe("0:Tipo");
      fireEvent.click(document.activeElement as HTMLElement);
      expect(ui.focused()).toBe("0:Tipo");
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(ui.focused()).toBe("1:Nome");
    },
    shown: [["Viti"], [""]],
    value: [{ id: null, name: "Viti", qty: 7 }],
  },
];

describe("LineGrid", () => {
  it.each(cases)("$name", async ({ lines, grid, act, shown, value, check }) => {
    const ui = mount(lines, grid);
    await act?.(ui);
    expect(ui.lines()).toEqual(shown);
    expect(ui.form.validate()).toBe(true);
    expect(ui.form.getValue()?.lines).toEqual(value);
    await check?.(ui);
  });
});
