// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createFormDataHandler } from "../../forms/createFormDataHandler";
import { Form } from "../../forms/Form";
import { InputSelect } from "../InputSelect";
import { key, optionTexts, renderInHost, settle } from "./select-test-utils";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const PAIRS = [
  [1, "Uno"],
  [2, "Due", true],
  [3, "Tre"],
] as const;

const combobox = (): HTMLButtonElement => document.querySelector('[role="combobox"]') as HTMLButtonElement;
const active = (): string | null => {
  const id = combobox().getAttribute("aria-activedescendant");
  return id ? (document.getElementById(id)?.textContent ?? null) : null;
};

describe("InputSelect", () => {
  it("moves over enabled options with the arrow keys, wrapping, and selects with Enter", async () => {
    const changes: unknown[] = [];
    const onClose = vi.fn();
    renderInHost(() => (
      <InputSelect
        items={PAIRS}
        itemMode="pair"
        defaultValue={null}
        onValueChange={(v) => changes.push(v)}
        onClose={onClose}
      />
    ));
    key(combobox(), "ArrowDown");
    await settle();
    expect(combobox().getAttribute("aria-expanded")).toBe("true");
    expect(optionTexts()).toEqual(["Uno", "Due", "Tre"]);
    expect(active()).toBe("Uno");
    key(combobox(), "ArrowDown");
    expect(active()).toBe("Tre"); // "Due" is disabled
    key(combobox(), "ArrowDown");
    expect(active()).toBe("Uno");
    key(combobox(), "ArrowUp");
    expect(active()).toBe("Tre");
    key(combobox(), "Home");
    expect(active()).toBe("Uno");
    key(combobox(), "End");
    key(combobox(), "Enter");
    expect(changes).toEqual([3]);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    expect(combobox().textContent).toContain("Tre");
  });

  it("fades its list in and out over the fast speed on the list's layer", async () => {
    renderInHost(() => <InputSelect items={PAIRS} itemMode="pair" defaultValue={null} />);
    // The styles given to the layer that holds the list, in order.
    const states: string[] = [];
    const record = new MutationObserver((changes) => {
      for (const { target } of changes)
        if (
          target instanceof HTMLElement &&
          target.parentElement?.hasAttribute("data-plinthkit-floating-layer")
        )
          states.push(`${target.style.opacity} ${target.style.transition}`);
    });
    record.observe(document.body, { subtree: true, attributes: true, attributeFilter: ["style"] });
    fireEvent.click(combobox());
    await settle();
    key(combobox(), "Escape");
    await settle();
    record.disconnect();
    const fade = "opacity var(--animation-speed-fast) var(--animation-timing-function)";
    // Shown from transparent to opaque, then hidden back to transparent, both over the fast speed.
    expect(states).toEqual(expect.arrayContaining([`0 none`, `1 ${fade}`, `0 ${fade}`]));
    expect(states.indexOf(`0 ${fade}`)).toBeGreaterThan(states.indexOf(`1 ${fade}`));
  });

  it("closes only the list on Escape and lets Tab through", async () => {
    const outer = vi.fn();
    renderInHost(() => (
      <div onKeyDown={outer}>
        <InputSelect items={["a", "b"]} />
      </div>
    ));
    fireEvent.click(combobox());
    await settle();
    expect(key(combobox(), "Escape")).toBe(false); // consumed
    expect(outer).not.toHaveBeenCalled();
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(combobox());
    expect(key(combobox(), "Tab")).toBe(true);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
  });

  it("ignores clicks on disabled options and selects enabled ones with the mouse", async () => {
    const changes: unknown[] = [];
    renderInHost(() => <InputSelect items={PAIRS} itemMode="pair" onValueChange={(v) => changes.push(v)} />);
    fireEvent.click(combobox());
    await settle();
    const options = document.querySelectorAll('[role="option"]');
    expect(options[1]?.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(options[1] as Element);
    expect(changes).toEqual([]);
    fireEvent.click(options[0] as Element);
    expect(changes).toEqual([1]);
  });

  it.each([false, undefined])(
    "keeps the list open and the value when onBeforeSelect returns %s",
    async (answer) => {
      const changes: unknown[] = [];
      renderInHost(() => (
        <InputSelect
          items={["a", "b"]}
          defaultValue={0}
          onBeforeSelect={() => answer}
          onValueChange={(v) => changes.push(v)}
        />
      ));
      fireEvent.click(combobox());
      await settle();
      key(combobox(), "ArrowDown");
      key(combobox(), "Enter");
      expect(changes).toEqual([]);
      expect(combobox().getAttribute("aria-expanded")).toBe("true");
      expect(combobox().textContent).toContain("a");
    },
  );

  it("shows nothing and fails validation for an index outside the items", () => {
    const handler = createFormDataHandler(() => ({ pick: 5 }));
    renderInHost(() => (
      <Form formDataHandler={handler}>
        <InputSelect items={["a", "b", "c"]} field="pick" />
      </Form>
    ));
    expect(combobox().querySelector("span")?.textContent ?? "").toBe("");
    expect(handler.validate()).toBe(false);
    expect(combobox().getAttribute("aria-invalid")).toBe("true");
  });

  it("takes its value from the form field, writes the choice back and closes on the field's write", async () => {
    const [source, setSource] = createSignal({ kind: "b" });
    const handler = createFormDataHandler(source);
    renderInHost(() => (
      <Form formDataHandler={handler}>
        <InputSelect items={["a", "b", "c"]} itemMode="value" field="kind" required />
      </Form>
    ));
    expect(combobox().textContent).toContain("b");
    fireEvent.click(combobox());
    await settle();
    expect(active()).toBe("b");
    key(combobox(), "ArrowDown");
    key(combobox(), "Enter");
    expect(handler.getValue()).toEqual({ kind: "c" });
    fireEvent.click(combobox());
    setSource({ kind: "a" });
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    expect(combobox().textContent).toContain("a");
    setSource({ kind: undefined as unknown as string });
    expect(handler.validate()).toBe(false); // required
  });

  it("follows a controlled value, closing an open list when it changes", async () => {
    const [value, setValue] = createSignal<number | null>(0);
    renderInHost(() => <InputSelect items={["a", "b"]} value={value()} onValueChange={setValue} />);
    fireEvent.click(combobox());
    await settle();
    setValue(1);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    expect(combobox().textContent).toContain("b");
  });

  it("renders at most three pages of a long list", async () => {
    const items = Array.from({ length: 1000 }, (_, i) => `item ${i}`);
    renderInHost(() => <InputSelect items={items} />);
    fireEvent.click(combobox());
    await settle();
    expect(document.querySelectorAll('[role="option"]').length).toBe(24);
  });

  it("is disabled while its source loads without previous items", () => {
    renderInHost(() => <InputSelect items={{ status: "loading" }} />);
    expect(combobox().disabled).toBe(true);
    expect(document.querySelector('[role="status"]')?.textContent).toBe("Loading");
  });

  it("shows the source's error with a retry and keeps the previous items usable", () => {
    const refresh = vi.fn();
    renderInHost(() => (
      <InputSelect
        items={{ status: "error", error: new Error("Server non raggiungibile"), previous: ["a"] }}
        refresh={refresh}
      />
    ));
    expect(combobox().disabled).toBe(false);
    const alert = document.querySelector('[role="alert"]') as HTMLElement;
    expect(alert.textContent).toContain("Server non raggiungibile");
    fireEvent.click(alert.querySelector("button") as HTMLButtonElement);
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});
