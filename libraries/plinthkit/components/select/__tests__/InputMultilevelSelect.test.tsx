// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createFormDataHandler } from "../../forms/createFormDataHandler";
import { Form } from "../../forms/Form";
import { createHierarchyResource } from "../../../utils/hierarchy-resource";
import { InputMultilevelSelect } from "../InputMultilevelSelect";
import { key, optionTexts, settle } from "./select-test-utils";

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

function setup(partialPathSelect: boolean) {
  const handler = createFormDataHandler(() => ({ cat: null as number | null }));
  const changes: unknown[] = [];
  render(() => {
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
          required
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
});
