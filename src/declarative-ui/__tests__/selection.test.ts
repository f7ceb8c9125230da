import { describe, expect, it } from "vitest";
import { createRoot } from "solid-js";
import { createSelection } from "../selection";

const item = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  label: id,
  selection: { id },
  ...extra,
});
const inRoot = <T>(body: () => T): T =>
  createRoot((dispose) => {
    const result = body();
    dispose();
    return result;
  });

describe("createSelection", () => {
  it.each([
    ["maximum 5 under a host limit of 2", { mode: "multiple", maximum: 5 }, 2, 2],
    ["neither limit", { mode: "multiple" }, undefined, 1024],
    ["maximum 0", { mode: "multiple", maximum: 0 }, undefined, 1024],
    ["maximum not a number", { mode: "multiple", maximum: "tre" }, undefined, 1024],
    ["a negative maximum", { mode: "multiple", maximum: -4 }, undefined, 0],
    ["a host limit above the ceiling", { mode: "multiple" }, 5000, 1024],
  ])("bounds the selection by %s", (_, config, host, limit) => {
    inRoot(() => {
      const selection = createSelection(config, host);
      expect(selection.limit).toBe(limit);
      for (let n = 0; n < Math.min(limit + 1, 1030); n++) selection.update(item(`n${n}`));
      expect(selection.items().length).toBe(limit);
      expect(selection.canAdd(item("another"))).toBe(false);
    });
  });

  it("replaces the item in single mode and clears it on nothing; a multiple one keeps its items", () => {
    inRoot(() => {
      const single = createSelection({}, undefined);
      single.update(item("a"));
      single.update(item("b"));
      expect(single.items()).toEqual([item("b")]);
      single.update(undefined);
      expect(single.items()).toEqual([]);
      const multiple = createSelection({ mode: "multiple" });
      multiple.update(item("a"));
      multiple.update(undefined);
      expect(multiple.items()).toEqual([item("a")]);
    });
  });

  it("never selects an item without a payload or a key, and replaces an item of the same key in place", () => {
    inRoot(() => {
      const selection = createSelection({ mode: "multiple", key: ["nodeId"] });
      selection.update({ nodeId: "x", label: "senza" });
      selection.update({ label: "senza chiave", selection: {} });
      expect(selection.items()).toEqual([]);
      selection.update({ nodeId: "a", label: "A", selection: 1 });
      selection.update({ nodeId: "b", label: "B", selection: 2 });
      selection.update({ nodeId: "a", label: "A2", selection: 3 });
      expect(selection.items().map((entry) => (entry as { label: string }).label)).toEqual(["A2", "B"]);
      expect(selection.has({ nodeId: "b" })).toBe(true);
      selection.update({ nodeId: "a" }, false);
      expect(selection.items().map((entry) => (entry as { label: string }).label)).toEqual(["B"]);
      // Big integers are keys too.
      selection.update({ nodeId: 2n ** 64n - 1n, label: "C", selection: 4 });
      expect(selection.has({ nodeId: 2n ** 64n - 1n })).toBe(true);
    });
  });

  it("keeps nothing in single mode when the limit is 0", () => {
    inRoot(() => {
      const selection = createSelection({ maximum: -1 });
      selection.update(item("a"));
      expect(selection.items()).toEqual([]);
    });
  });
});
