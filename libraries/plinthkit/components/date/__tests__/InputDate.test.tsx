// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal, type JSX } from "solid-js";
import {
  createFormDataHandler,
  Form,
  itITMessages,
  LocaleProvider,
  OverlayHost,
  packDate,
} from "@vantrel/plinthkit";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { applyDateMask, maskDateDigits, maskDateRangeText } from "../date-mask";
import { parseDateValue } from "../date-text";
import { needsFullScreen } from "../calendar-fit";
import { InputDate } from "../InputDate";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const italian = (children: () => JSX.Element) =>
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <OverlayHost>{children()}</OverlayHost>
    </LocaleProvider>
  ));

/** The calendar popup once it has been laid out and shown. */
const shownPopup = (): Promise<HTMLElement> =>
  waitFor(() => {
    const dialog = document.querySelector<HTMLElement>("[role='dialog']");
    if (!dialog || dialog.closest("[hidden]") || dialog.closest("[inert]")) throw new Error("not shown yet");
    return dialog;
  });
const popupGone = (): Promise<void> =>
  waitFor(() => {
    const dialog = document.querySelector("[role='dialog']");
    if (dialog && !dialog.closest("[hidden]")) throw new Error("still shown");
  });

function type(input: HTMLInputElement, text: string): void {
  input.value = text;
  input.setSelectionRange(text.length, text.length);
  fireEvent.input(input);
}

const key = (input: HTMLInputElement, name: string): boolean => fireEvent.keyDown(input, { key: name });

describe("date mask", () => {
  it.each([
    ["1", "1"],
    ["12", "12"],
    ["123", "12/3"],
    ["1234", "12/34"],
    ["12345678", "12/34/5678"],
    ["1234567890", "12/34/5678"],
    ["ab12/x3", "12/3"],
  ])("masks %j as %j", (text, masked) => expect(maskDateDigits(text)).toBe(masked));

  it.each([
    ["0101202531122025", "01/01/2025 - 31/12/2025"],
    ["010120", "01/01/20"],
    ["01012025 -", "01/01/2025 - "],
    ["01/01/2025 - 3112", "01/01/2025 - 31/12"],
  ])("masks the range %j as %j", (text, masked) => expect(maskDateRangeText(text)).toBe(masked));

  it("puts the caret after the masked text before it", () => {
    expect(applyDateMask("12345", 3, false)).toEqual({ text: "12/34/5", caret: 4 });
  });
});

describe("InputDate", () => {
  it("masks typing, stores on Enter and shows the stored text", () => {
    const onValueChange = vi.fn();
    const view = italian(() => <InputDate label="Data" defaultValue={null} onValueChange={onValueChange} />);
    const input = view.getByRole("combobox") as HTMLInputElement;
    type(input, "25122025");
    expect(input.value).toBe("25/12/2025");
    expect(input.getAttribute("aria-expanded")).toBe("true");
    expect(onValueChange).not.toHaveBeenCalled();
    key(input, "Enter");
    expect(onValueChange).toHaveBeenCalledWith(packDate(2025, 12, 25));
    expect(input.value).toBe("25/12/2025");
    expect(input.getAttribute("aria-expanded")).toBe("false");
  });

  it("keeps invalid text with the error until Escape restores the value", () => {
    const onValueChange = vi.fn();
    const view = italian(() => (
      <InputDate defaultValue={packDate(2025, 1, 2)} onValueChange={onValueChange} />
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    expect(input.value).toBe("02/01/2025");
    type(input, "31022025");
    key(input, "Enter");
    expect(input.value).toBe("31/02/2025");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    key(input, "Escape");
    expect(input.value).toBe("02/01/2025");
    expect(input.getAttribute("aria-invalid")).toBe("false");
    expect(onValueChange).not.toHaveBeenCalled();
  });

  it.each([
    ["01/01/2025 - 31/12/2024", undefined],
    ["01/01/2025 - 02/01/2025 - 03/01/2025", undefined],
    ["01/01/2025 -", [packDate(2025, 1, 1), null]],
    ["0101202531122025", [packDate(2025, 1, 1), packDate(2025, 12, 31)]],
  ])("in range mode commits %j as %j", (text, stored) => {
    const onValueChange = vi.fn();
    const view = italian(() => (
      <InputDate
        selectionModeRange
        defaultStartDate={null}
        defaultEndDate={null}
        onValueChange={onValueChange}
      />
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    type(input, text);
    key(input, "Enter");
    if (stored === undefined) {
      expect(onValueChange).not.toHaveBeenCalled();
      expect(input.getAttribute("aria-invalid")).toBe("true");
    } else expect(onValueChange).toHaveBeenCalledWith(...stored);
  });

  it("lets Backspace take the range separator and the start's digits off again", () => {
    const view = italian(() => (
      <InputDate selectionModeRange defaultStartDate={null} defaultEndDate={null} />
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    const edit = (insert: string): string => {
      const caret = input.selectionStart ?? input.value.length;
      const from = insert === "" ? caret - 1 : caret;
      input.value = input.value.slice(0, from) + insert + input.value.slice(caret);
      input.setSelectionRange(from + insert.length, from + insert.length);
      fireEvent.input(input);
      return input.value;
    };
    type(input, "01012025-");
    expect(input.value).toBe("01/01/2025 - ");
    expect([edit("3"), edit(""), edit(""), edit(""), edit("")]).toEqual([
      "01/01/2025 - 3",
      "01/01/2025 - ",
      "01/01/2025",
      "01/01/202",
      "01/01/20",
    ]);
  });

  it("commits on blur and chooses from the calendar", async () => {
    const onValueChange = vi.fn();
    const view = italian(() => (
      <InputDate defaultValue={packDate(2025, 3, 10)} onValueChange={onValueChange} />
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    type(input, "01032025");
    fireEvent.blur(input);
    expect(onValueChange).toHaveBeenLastCalledWith(packDate(2025, 3, 1));
    fireEvent.click(input);
    const dialog = await shownPopup();
    expect(dialog.getAttribute("aria-label")).toBe("Scegli una data");
    expect(input.getAttribute("aria-controls")).toBe(dialog.id);
    fireEvent.click(dialog.querySelector("[data-day='15']") as HTMLButtonElement);
    expect(onValueChange).toHaveBeenLastCalledWith(packDate(2025, 3, 15));
    expect(input.value).toBe("15/03/2025");
    expect(input.getAttribute("aria-expanded")).toBe("false");
    expect(document.activeElement).toBe(input);
    await popupGone();
  });

  it("commits pending text through the form and counts it dirty meanwhile", () => {
    const [source] = createSignal<{ day: number | null } | null>({ day: null });
    const form = createFormDataHandler(source);
    const view = italian(() => (
      <Form formDataHandler={form}>
        <InputDate field="day" required />
      </Form>
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    expect(form.validate()).toBe(false);
    type(input, "05052025");
    expect(form.dirty()).toBe(true);
    expect(form.validate()).toBe(true);
    expect(form.getValue()).toEqual({ day: packDate(2025, 5, 5) });
  });

  it("moves into the calendar on ArrowDown and discards the draft on Escape there", async () => {
    const onValueChange = vi.fn();
    const view = italian(() => (
      <InputDate defaultValue={packDate(2025, 3, 10)} onValueChange={onValueChange} />
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    type(input, "1103");
    key(input, "ArrowDown");
    await shownPopup();
    const selected = await waitFor(() => {
      const active = document.activeElement as HTMLElement;
      if (active.dataset["day"] === undefined) throw new Error("the calendar has no focus yet");
      return active;
    });
    expect(selected.dataset["day"]).toBe("10");
    fireEvent.keyDown(selected, { key: "Escape" });
    expect(input.getAttribute("aria-expanded")).toBe("false");
    expect(input.value).toBe("10/03/2025");
    expect(document.activeElement).toBe(input);
    expect(onValueChange).not.toHaveBeenCalled();
  });

  it("registers a controlled field with the form and commits its draft there", () => {
    const [source] = createSignal<{ n: number } | null>({ n: 1 });
    const form = createFormDataHandler(source);
    const [day, setDay] = createSignal<number | null>(null);
    const view = italian(() => (
      <Form formDataHandler={form}>
        <InputDate value={day()} onValueChange={setDay} />
      </Form>
    ));
    const input = view.getByRole("combobox") as HTMLInputElement;
    type(input, "02022026");
    expect(form.dirty()).toBe(true);
    expect(form.validate()).toBe(true);
    expect(day()).toBe(packDate(2026, 2, 2));
    expect(form.dirty()).toBe(false);
  });

  it("edits a grid cell through its cell editor", () => {
    const [row, setRow] = createSignal({ day: packDate(2025, 1, 1) as number | null });
    const [source] = createSignal<{ n: number } | null>({ n: 1 });
    const form = createFormDataHandler(source);
    const editor = form.collectionEditor<number, { day: number | null }, number | null>({
      row: () => row(),
      value: (line) => line.day,
      setValue: (_line, day) => setRow({ day }),
      format: () => ({
        format: (value) => (value === null ? "" : itITMessages.date.format(value)),
        parse: (text) => parseDateValue(itITMessages, text),
      }),
      validate: () => true,
      editable: () => true,
    });
    const view = italian(() => <InputDate editor={editor.editorFor(1)} />);
    const input = view.getByRole("combobox") as HTMLInputElement;
    expect(input.value).toBe("01/01/2025");
    type(input, "25122025");
    expect(editor.dirty()).toBe(true);
    key(input, "Enter");
    expect(row().day).toBe(packDate(2025, 12, 25));
    expect(input.value).toBe("25/12/2025");
    type(input, "3102");
    key(input, "Escape");
    expect(input.value).toBe("25/12/2025");
    expect(editor.dirty()).toBe(false);
  });

  it("never opens while read-only", () => {
    const view = italian(() => <InputDate readonly defaultValue={null} />);
    const input = view.getByRole("combobox") as HTMLInputElement;
    fireEvent.click(input);
    expect(input.getAttribute("aria-expanded")).toBe("false");
  });

  it.each([
    [300, 800, true],
    [1024, 800, false],
    [1024, 200, true],
    [304, 800, true],
    [305, 800, false],
  ])("goes full screen in a %dx%d window: %s", (width, height, full) => {
    const preferred = { width: 273, height: 330 };
    const field = { x: 16, y: 40, width: 200, height: 30 };
    expect(needsFullScreen(preferred, field, { x: 0, y: 0, width, height })).toBe(full);
  });

  it("floats above the field when only the room above is tall enough", () => {
    const preferred = { width: 273, height: 330 };
    const clip = { x: 0, y: 0, width: 1024, height: 600 };
    expect(needsFullScreen(preferred, { x: 16, y: 500, width: 200, height: 30 }, clip)).toBe(false);
    // 322 px above and 232 px below: neither holds the calendar.
    expect(needsFullScreen(preferred, { x: 16, y: 330, width: 200, height: 30 }, clip)).toBe(true);
  });
});
