// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createFormDataHandler } from "../createFormDataHandler";
import type { FormDataHandler, FormField } from "../form-data-handler-core";
import { Form, resolveFormField, useFormValidator, ValidationBoundary } from "../Form";
import type { FormFieldPath } from "../form-path";

afterEach(cleanup);

function TextInput(props: { field: FormField | FormFieldPath; label: string }): JSX.Element {
  const field = resolveFormField(props.field);
  const [value, setValue] = createSignal<unknown>();
  onCleanup(
    field.register(
      () => value() !== "",
      value,
      (next) => setValue(() => next),
    ),
  );
  return (
    <input
      aria-label={props.label}
      value={String(value() ?? "")}
      onInput={(e) => setValue(e.currentTarget.value)}
    />
  );
}

function Validator(props: { validate: () => boolean }): JSX.Element {
  useFormValidator(props.validate, () => true);
  return null;
}

describe("Form", () => {
  it("binds inputs by path and unregisters them when they unmount", () => {
    let handler!: FormDataHandler;
    const [shown, setShown] = createSignal(true);
    render(() => {
      handler = createFormDataHandler(() => ({ cliente: "Rossi", righe: [{ qta: 2 }] }));
      return (
        <Form formDataHandler={handler}>
          <TextInput field="cliente" label="Cliente" />
          <Show when={shown()}>
            <TextInput field="righe.#0.qta" label="Quantità" />
          </Show>
        </Form>
      );
    });
    const cliente = screen.getByLabelText<HTMLInputElement>("Cliente");
    expect(cliente.value).toBe("Rossi");
    fireEvent.input(cliente, { target: { value: "Bianchi" } });
    expect(handler.dirty()).toBe(true);
    expect(handler.getValue()).toMatchObject({ cliente: "Bianchi" });
    fireEvent.input(screen.getByLabelText("Quantità"), { target: { value: "" } });
    expect(handler.validate()).toBe(false);
    setShown(false);
    expect(handler.validate()).toBe(true);
  });

  it("refuses a path outside a form but takes a field object", () => {
    expect(() => render(() => <TextInput field="note" label="Note" />)).toThrow(
      "A form field path requires an enclosing Form. Pass form.field(path) when binding outside Form.",
    );
    let handler!: FormDataHandler;
    render(() => {
      handler = createFormDataHandler(() => ({ note: "n" }));
      return <TextInput field={handler.field("note")} label="Note" />;
    });
    expect(handler.field("note")).toBe(handler.field(["note"]));
    expect(screen.getByLabelText<HTMLInputElement>("Note").value).toBe("n");
  });

  it("keeps validators behind a boundary away from the enclosing form only", () => {
    const outerCheck = vi.fn(() => false);
    const innerCheck = vi.fn(() => false);
    let outer!: FormDataHandler;
    let inner!: FormDataHandler;
    render(() => {
      outer = createFormDataHandler(() => ({}));
      inner = createFormDataHandler(() => ({}));
      return (
        <Form formDataHandler={outer}>
          <ValidationBoundary>
            <Validator validate={outerCheck} />
            <Form formDataHandler={inner}>
              <Validator validate={innerCheck} />
            </Form>
          </ValidationBoundary>
        </Form>
      );
    });
    expect(outer.validate()).toBe(true);
    expect(outerCheck).not.toHaveBeenCalled();
    expect(inner.validate()).toBe(false);
    expect(innerCheck).toHaveBeenCalledTimes(1);
  });
});
