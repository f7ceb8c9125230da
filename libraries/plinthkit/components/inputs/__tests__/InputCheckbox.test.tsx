// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { createFormDataHandler, Form } from "@vantrel/plinthkit";
import { InputCheckbox } from "../InputCheckbox";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("InputCheckbox", () => {
  it("cycles null, true, false, null in indeterminate mode", () => {
    const seen: (boolean | null)[] = [];
    const view = render(() => (
      <InputCheckbox indeterminate label="Attivo" onValueChange={(value) => seen.push(value)} />
    ));
    const box = view.getByLabelText("Attivo") as HTMLInputElement;
    expect(box.indeterminate).toBe(true);
    for (let i = 0; i < 3; i++) fireEvent.click(box);
    expect(seen).toEqual([true, false, null]);
    expect(box.indeterminate).toBe(true);
  });

  it("keeps showing a controlled value after a click", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputCheckbox checked={false} label="A" onValueChange={onValueChange} />);
    const box = view.getByLabelText("A") as HTMLInputElement;
    fireEvent.click(box);
    expect(onValueChange).toHaveBeenCalledWith(true);
    expect(box.checked).toBe(false);
  });

  it("keeps the check mark for its exit animation", () => {
    vi.useFakeTimers();
    const view = render(() => <InputCheckbox defaultChecked label="A" />);
    const box = view.getByLabelText("A") as HTMLInputElement;
    const mark = (): Element | null => view.container.querySelector("svg");
    expect(mark()).not.toBeNull();
    fireEvent.click(box);
    vi.advanceTimersByTime(499);
    expect(mark()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(mark()).toBeNull();
  });

  it("requires true in a form and writes only booleans from the form", () => {
    const [source] = createSignal<{ ok: unknown } | null>({ ok: "yes" });
    const form = createFormDataHandler(source);
    const view = render(() => (
      <Form formDataHandler={form}>
        <InputCheckbox field="ok" required label="Accetto" />
      </Form>
    ));
    const box = view.getByLabelText(/Accetto/) as HTMLInputElement;
    expect(box.checked).toBe(false);
    expect(form.validate()).toBe(false);
    expect(box.getAttribute("aria-invalid")).toBe("true");
    fireEvent.click(box);
    expect(form.validate()).toBe(true);
    expect(form.getValue()).toEqual({ ok: true });
  });
});
