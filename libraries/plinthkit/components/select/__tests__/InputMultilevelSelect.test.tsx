// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createFormDataHandler } from "../../forms/createFormDataHandler";
import { Form } from "../../forms/Form";
import { createHierarchyResource } from "../../../utils/hierarchy-resource";
import { InputMultilevelSelect } from "../InputMultilevelSelect";
import { key, optionTexts, renderInHost, settle } from "./select-test-utils";

beforeAll(stubResizeObserver);
afterEach(cleanup);

interface Node {
  id: number;
  parent: number | null;
  label: string;
}
const NODES: Node[] = [
  { id: 1, parent: null, label: "Metalli" },
  { id: 2, parent: 1, label: "Acciaio" },
  { id: 3, parent: 1, label: "Ottone" },
  { id: 4, parent: null, label: "Plastica" },
];

const combobox = (): HTMLButtonElement => document.querySelector('[role="combobox"]') as HTMLButtonElement;
const option = (text: string): Element =>
  Array.from(document.querySelectorAll('[role="option"]')).find((o) => o.textContent === text) as Element;

function setup(
  partialPathSelect: boolean,
  { required = true, readonly = false, cat = null as number | null } = {},
) {
  const handler = createFormDataHandler(() => ({ cat }));
  const changes: unknown[] = [];
  renderInHost(() => {
    const resource = createHierarchyResource<Node, number>({
      items: () => NODES,
      key: (row) => row.id,
      label: (row) => row.label,
      parent: (row) => row.parent,
    });
    return (
      <Form formDataHandler={handler}>
        <InputMultilevelSelect
          resource={resource}
          field="cat"
          required={required}
          readonly={readonly}
          partialPathSelect={partialPathSelect}
          onValueChange={(value, path) => changes.push([value, path.map((row) => row.label)])}
        />
      </Form>
    );
  });
  return { handler, changes };
}

describe("InputMultilevelSelect", () => {
  it("walks down and back, selects a leaf and shows its path", async () => {
    const { handler, changes } = setup(false);
    expect(handler.validate()).toBe(false);
    fireEvent.click(combobox());
    await settle();
    expect(optionTexts()).toEqual(["Back", "Metalli", "Plastica"]);
    expect(option("Back").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(option("Metalli"));
    expect(optionTexts()).toEqual(["Back", "Acciaio", "Ottone"]);
    fireEvent.click(option("Back"));
    expect(optionTexts()).toEqual(["Back", "Metalli", "Plastica"]);
    fireEvent.click(option("Metalli"));
    fireEvent.click(option("Ottone"));
    expect(changes).toEqual([[3, ["Metalli", "Ottone"]]]);
    expect(combobox().textContent).toContain("Metalli / Ottone");
    expect(handler.getValue()).toEqual({ cat: 3 });
    expect(handler.validate()).toBe(true);
    fireEvent.click(combobox());
    await settle();
    expect(optionTexts()).toEqual(["Back", "Metalli", "Plastica"]); // every close returns to the root
  });

  it.each([
    [true, 1],
    [false, null],
  ])("with partialPathSelect %s, Escape after entering a node leaves %s", async (partial, expected) => {
    const { handler } = setup(partial);
    fireEvent.click(combobox());
    await settle();
    fireEvent.click(option("Metalli"));
    key(combobox(), "Escape");
    expect(handler.getValue()).toEqual({ cat: expected });
  });

  it.each([
    ["Backspace", {}, false, null],
    ["Delete", {}, false, null],
    ["Delete", {}, true, null], // an open list closes without taking the entered node
    ["Backspace", { required: true }, false, 3],
    ["Delete", { readonly: true }, false, 3],
    ["Enter", {}, false, 3],
  ])("%s with %o (list open: %s) leaves %s", async (name, flags, opened, expected) => {
    const { handler, changes } = setup(true, { required: false, cat: 3, ...flags });
    expect(combobox().textContent).toContain("Metalli / Ottone");
    if (opened) {
      fireEvent.click(combobox());
      await settle();
      fireEvent.click(option("Metalli"));
    }
    key(combobox(), name);
    await settle();
    expect(handler.getValue()).toEqual({ cat: expected });
    expect(combobox().getAttribute("aria-expanded")).toBe(name === "Enter" ? "true" : "false");
    expect(changes).toEqual(expected === null ? [[null, []]] : []);
    if (expected === null) expect(combobox().textContent).not.toContain("Metalli");
    // The next opening starts at the root.
    if (name !== "Enter") {
      fireEvent.click(combobox());
      await settle();
      expect(optionTexts()).toEqual(["Back", "Metalli", "Plastica"]);
    }
  });

  it("closes an open list back at the root when its value changes from outside, choosing nothing", async () => {
    const [value, setValue] = createSignal<number | null>(null);
    const changes: unknown[] = [];
    renderInHost(() => (
      <InputMultilevelSelect
        resource={createHierarchyResource<Node, number>({
          items: () => NODES,
          key: (row) => row.id,
          label: (row) => row.label,
          parent: (row) => row.parent,
        })}
        value={value()}
        partialPathSelect
        onValueChange={(next) => changes.push(next)}
      />
    ));
    fireEvent.click(combobox());
    await settle();
    fireEvent.click(option("Metalli"));
    expect(optionTexts()).toEqual(["Back", "Acciaio", "Ottone"]);
    setValue(4);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    expect(combobox().textContent).toContain("Plastica");
    expect(changes).toEqual([]); // the entered node is not chosen by this close
    await settle();
    fireEvent.click(combobox());
    await settle();
    expect(optionTexts()).toEqual(["Back", "Metalli", "Plastica"]);
  });
});
