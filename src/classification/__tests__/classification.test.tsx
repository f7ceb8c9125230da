// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createRoot, createSignal } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost } from "@vantrel/plinthkit";
import type { ArticleClassificationLookupRow } from "../../tavix-api";
import {
  activeOptionText,
  optionNamed,
  optionTexts,
  pressKey,
  settle,
  stubResizeObserver,
} from "../../selects/__tests__/select-test-support";
import { classificationNodes } from "../classificationNodes";
import { ClassificationSelect } from "../ClassificationSelect";
import {
  createClassificationHierarchy,
  type ClassificationHierarchy,
} from "../createClassificationHierarchy";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const row = (id: number, parent: number, label: string, path: string): ArticleClassificationLookupRow => ({
  0: id,
  1: parent,
  2: label,
  3: "ignored",
  4: path,
});

// A small tree: Metalli > Acciaio > Inox, Metalli > Ottone, Plastica.
const TREE = [
  row(1, 0, "Metalli", ""),
  row(2, 1, "Acciaio", ">1"),
  row(3, 2, "Inox", ">1>2"),
  row(4, 1, "Ottone", ">1"),
  row(5, 0, "Plastica", ""),
];

describe("classification nodes", () => {
  it.each([
    [
      "a top-level row",
      row(7, 0, "Metalli", ""),
      { id: 7, parentId: null, label: "Metalli", filterPath: ">7" },
    ],
    ["a child", row(12, 7, "Acciaio", ">7"), { id: 12, parentId: 7, label: "Acciaio", filterPath: ">7>12" }],
    [
      "a deep node with accents",
      row(130, 12, "Perù è più", ">7>12"),
      { id: 130, parentId: 12, label: "Perù è più", filterPath: ">7>12>130" },
    ],
    [
      "a path text of another form",
      row(9, 3, "Viti", "3"),
      { id: 9, parentId: 3, label: "Viti", filterPath: "3>9" },
    ],
  ])("maps %s", (_case, input, expected) => {
    expect(classificationNodes([input])).toEqual([expected]);
  });

  it("drops the row with id 0 and keeps the order of the others", () => {
    const nodes = classificationNodes([row(0, 0, "Nessuna", ""), ...TREE]);
    expect(nodes.map((node) => node.id)).toEqual([1, 2, 3, 4, 5]);
  });
});

describe("createClassificationHierarchy", () => {
  it("builds the tree, its paths, and rebuilds it when the rows change", () => {
    const [rows, setRows] = createSignal<readonly ArticleClassificationLookupRow[] | null>(null);
    const { hierarchy, dispose } = createRoot((dispose) => ({
      hierarchy: createClassificationHierarchy(rows),
      dispose,
    }));
    expect(hierarchy.state().status).toBe("loading");
    expect(hierarchy.items().length).toBe(0);

    setRows(TREE);
    expect(hierarchy.children().get(null)).toEqual([1, 5]);
    expect(hierarchy.children().get(1)).toEqual([2, 4]);
    expect(hierarchy.path(3).map((node) => node.label)).toEqual(["Metalli", "Acciaio", "Inox"]);
    expect(hierarchy.item(3)?.filterPath).toBe(">1>2>3");

    setRows(null); // reloading keeps the last tree
    expect(hierarchy.item(3)?.label).toBe("Inox");
    setRows([row(5, 0, "Plastica", ""), row(6, 5, "PVC", ">5")]);
    expect(hierarchy.item(3)).toBeUndefined();
    expect(hierarchy.children().get(5)).toEqual([6]);
    dispose();
  });
});

const combobox = (): HTMLButtonElement => document.querySelector('[role="combobox"]') as HTMLButtonElement;
const activeText = (): string | null => activeOptionText(combobox());
const key = (name: string): void => void pressKey(combobox(), name);

function mountSelect() {
  const paths: (string | null)[] = [];
  let hierarchy!: ClassificationHierarchy;
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <OverlayHost>
        {(() => {
          hierarchy = createClassificationHierarchy(() => TREE);
          return (
            <ClassificationSelect hierarchy={hierarchy} onFilterPathChange={(path) => paths.push(path)} />
          );
        })()}
      </OverlayHost>
    </LocaleProvider>
  ));
  return { paths };
}

describe("ClassificationSelect", () => {
  it("walks the tree with the keyboard and keeps the filter path of the chosen leaf", async () => {
    const { paths } = mountSelect();
    expect(document.body.textContent).toContain("Classificazione");
    key("ArrowDown");
    await settle();
    expect(optionTexts()).toEqual(["Indietro", "Metalli", "Plastica"]);
    expect(activeText()).toBe("Metalli"); // "Indietro" is disabled at the top
    key("Enter"); // enters Metalli
    expect(optionTexts()).toEqual(["Indietro", "Acciaio", "Ottone"]);
    key("Home");
    expect(activeText()).toBe("Indietro");
    key("Enter"); // back to the top, the list stays open
    expect(optionTexts()).toEqual(["Indietro", "Metalli", "Plastica"]);
    while (activeText() !== "Metalli") key("ArrowDown");
    key("Enter");
    while (activeText() !== "Acciaio") key("ArrowDown");
    key("Enter");
    expect(optionTexts()).toEqual(["Indietro", "Inox"]);
    while (activeText() !== "Inox") key("ArrowDown");
    key("Enter");
    expect(paths).toEqual([">1>2>3"]);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
    expect(combobox().textContent).toContain("Metalli / Acciaio / Inox");
  });

  it("chooses an entered node when the list closes with Escape; Backspace clears it to null", async () => {
    const { paths } = mountSelect();
    fireEvent.click(combobox());
    await settle();
    fireEvent.click(optionNamed("Metalli"));
    expect(optionTexts()).toEqual(["Indietro", "Acciaio", "Ottone"]);
    key("Escape");
    expect(paths).toEqual([">1"]);
    expect(combobox().textContent).toContain("Metalli");
    key("ArrowDown"); // reopens at the top level
    await settle();
    expect(optionTexts()).toEqual(["Indietro", "Metalli", "Plastica"]);
    key("Backspace"); // a cleared filter is null, never ""
    expect(paths).toEqual([">1", null]);
    expect(combobox().getAttribute("aria-expanded")).toBe("false");
  });
});
