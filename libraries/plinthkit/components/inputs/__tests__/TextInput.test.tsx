// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { createFormDataHandler, Form, itITMessages, LocaleProvider } from "@vantrel/plinthkit";
import { FixedDecimalInput } from "../FixedDecimalInput";
import { InputNumber } from "../InputNumber";
import { InputText } from "../InputText";
import { parseNumberText } from "../number-formatter";

afterEach(cleanup);

function type(input: HTMLInputElement, text: string): void {
  fireEvent.focus(input);
  input.value = text;
  fireEvent.input(input);
}

const enter = (input: HTMLInputElement): boolean => fireEvent.keyDown(input, { key: "Enter" });

describe("InputText", () => {
  it("refuses two value authorities at creation", () => {
    expect(() => render(() => <InputText value="a" defaultValue="b" />)).toThrow(
      new TypeError("Use exactly one input value authority: field, controlled value, or initial value"),
    );
  });

  it("changes its value only when the text is committed", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputText defaultValue="uno" label="Nome" onValueChange={onValueChange} />);
    const input = view.getByLabelText("Nome") as HTMLInputElement;
    type(input, "due");
    expect(onValueChange).not.toHaveBeenCalled();
    enter(input);
    expect(onValueChange).toHaveBeenCalledWith("due");
    type(input, "tre");
    fireEvent.change(input);
    expect(onValueChange).toHaveBeenLastCalledWith("tre");
  });

  it("shows a required field invalid only after an emptied commit", () => {
    const view = render(() => (
      <InputText defaultValue="x" label="Nome" required errorMessage="Obbligatorio" />
    ));
    const input = view.getByLabelText(/Nome/) as HTMLInputElement;
    expect(input.labels?.[0]?.textContent).toBe("Nome *");
    type(input, "");
    expect(input.getAttribute("aria-invalid")).toBe("false");
    expect(view.getByRole("alert").textContent).toBe("");
    enter(input);
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(view.getByRole("alert").textContent).toBe("Obbligatorio");
    expect(input.getAttribute("aria-describedby")).toBe(`${input.id}-error`);
  });

  it("keeps showing the controlled value when the parent does not take the change", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputText value="fisso" onValueChange={onValueChange} />);
    const input = view.getByRole("textbox") as HTMLInputElement;
    type(input, "altro");
    enter(input);
    expect(onValueChange).toHaveBeenCalledWith("altro");
    fireEvent.blur(input);
    const [value, setValue] = createSignal("a");
    cleanup();
    const second = render(() => <InputText value={value()} onValueChange={setValue} />);
    const box = second.getByRole("textbox") as HTMLInputElement;
    type(box, "b");
    enter(box);
    expect(box.value).toBe("b");
    setValue("c");
    expect(box.value).toBe("c");
  });

  it("reads and writes a form field and commits pending text on validation", () => {
    const [source] = createSignal<{ name: string } | null>({ name: "Mario" });
    const form = createFormDataHandler(source);
    const view = render(() => (
      <Form formDataHandler={form}>
        <InputText field="name" />
      </Form>
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    expect(input.value).toBe("Mario");
    type(input, "Luigi");
    expect(form.dirty()).toBe(true);
    expect(form.validate()).toBe(true);
    expect(form.getValue()).toEqual({ name: "Luigi" });
  });

  it("registers a controlled input with the nearest form while enabled", () => {
    const [source] = createSignal<{ n: number } | null>({ n: 1 });
    const form = createFormDataHandler(source);
    const [text, setText] = createSignal<string | null>("a");
    const [disabled, setDisabled] = createSignal(false);
    const view = render(() => (
      <Form formDataHandler={form}>
        <InputText value={text()} onValueChange={setText} required disabled={disabled()} />
      </Form>
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    type(input, "");
    expect(form.dirty()).toBe(true);
    expect(form.validate()).toBe(false);
    setDisabled(true);
    expect(form.dirty()).toBe(false);
    expect(form.validate()).toBe(true);
    setDisabled(false);
    type(input, "b");
    expect(form.validate()).toBe(true);
    expect(text()).toBe("b");
  });

  it("does not commit during a composition and fails the form's validation", () => {
    const [source] = createSignal<{ name: string } | null>({ name: "a" });
    const form = createFormDataHandler(source);
    const view = render(() => (
      <Form formDataHandler={form}>
        <InputText field="name" />
      </Form>
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    fireEvent.compositionStart(input);
    input.value = "か";
    fireEvent.input(input);
    enter(input);
    expect(form.getFieldValue("name")).toBe("a");
    expect(form.validate()).toBe(false);
    fireEvent.compositionEnd(input);
    expect(form.validate()).toBe(true);
    expect(form.getFieldValue("name")).toBe("か");
  });
});

describe("InputNumber", () => {
  it.each([
    ["12", false, 12],
    [" -3,5 ", false, -3.5],
    [".5", false, 0.5],
    ["+7.", false, 7],
    ["", false, null],
    ["42", true, 42],
  ])("parses %j (integer %s) as %s", (text, integer, expected) => {
    expect(parseNumberText(text, integer)).toBe(expected);
  });

  it.each([
    ["1.5", true, SyntaxError, "Invalid number"],
    ["1e3", false, SyntaxError, "Invalid number"],
    ["1,2,3", false, SyntaxError, "Invalid number"],
    ["9007199254740993", true, RangeError, "Number out of range"],
    ["9".repeat(400), false, RangeError, "Number out of range"],
  ])("refuses %j (integer %s)", (text, integer, kind, message) => {
    expect(() => parseNumberText(text, integer)).toThrow(new kind(message));
  });

  it("keeps the value and marks the field invalid for refused text", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputNumber integer defaultValue={3} onValueChange={onValueChange} />);
    const input = view.getByRole("textbox") as HTMLInputElement;
    expect(input.inputMode).toBe("numeric");
    type(input, "1.5");
    enter(input);
    expect(onValueChange).not.toHaveBeenCalled();
    expect(input.getAttribute("aria-invalid")).toBe("true");
    fireEvent.blur(input);
    expect(input.value).toBe("1.5");
  });
});

describe("FixedDecimalInput", () => {
  it("parses Italian text exactly and shows the edit text on focus", () => {
    const onValueChange = vi.fn();
    const view = render(() => (
      <LocaleProvider messages={itITMessages}>
        <FixedDecimalInput scale={2} defaultValue={null} onValueChange={onValueChange} />
      </LocaleProvider>
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    type(input, "1.234,5");
    enter(input);
    expect(onValueChange).toHaveBeenCalledWith(123450n);
    fireEvent.blur(input);
    expect(input.value).toBe("1.234,50");
    fireEvent.focus(input);
    expect(input.value).toBe("1234,50");
    fireEvent.blur(input);
    expect(onValueChange).toHaveBeenCalledTimes(1);
  });

  it("keeps a value finer than its display scale when committed unchanged", () => {
    const onValueChange = vi.fn();
    const view = render(() => (
      <FixedDecimalInput
        scale={4}
        displayScale={2}
        locale="it-IT"
        defaultValue={12345n}
        onValueChange={onValueChange}
      />
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    expect(input.value).toBe("1,23");
    input.value = "1,23";
    fireEvent.input(input);
    enter(input);
    expect(onValueChange).not.toHaveBeenCalled();
    type(input, "1,235");
    enter(input);
    expect(onValueChange).toHaveBeenCalledWith(12400n);
  });
});
