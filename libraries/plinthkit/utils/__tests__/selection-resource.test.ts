import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createHierarchyResource } from "../hierarchy-resource";
import { readonlyListFind, readonlyListFindIndex, readonlyListGet } from "../readonly-list";
import { createSearchIndex } from "../search-index";
import { createSelectionResource, type SelectionRowState } from "../selection-resource";

interface Row {
  id: number;
  name: string;
  parent?: number | null;
}

const rowsA: Row[] = [
  { id: 1, name: "Alpha" },
  { id: 2, name: "Beta" },
  { id: 3, name: "Città" },
];

function resourceOf(items: () => readonly Row[], extra: object = {}) {
  return createRoot((dispose) => ({
    resource: createSelectionResource<Row, number>({
      items,
      key: (r) => r.id,
      label: (r) => r.name,
      ...extra,
    }),
    dispose,
  }));
}

describe("readonly lists", () => {
  const list = { length: 3, get: (i: number) => ["x", "y", "z"][i] as string };
  it.each([
    ["an array", ["x", "y", "z"]],
    ["a list object", list],
  ])("reads %s", (_, rows) => {
    expect(readonlyListGet(rows, 1)).toBe("y");
    expect(readonlyListGet(rows, 3)).toBeUndefined();
    expect(readonlyListFind(rows, (r, i) => r === "z" && i === 2)).toBe("z");
    expect(readonlyListFindIndex(rows, (r) => r === "q")).toBe(-1);
  });
});

describe("createSelectionResource", () => {
  it("requires items or state", () => {
    expect(() => createSelectionResource({ key: (r: Row) => r.id, label: (r: Row) => r.name })).toThrow(
      new TypeError("A selection resource requires items or state"),
    );
  });

  it("maps keys to rows and follows the items", () => {
    const [rows, setRows] = createSignal(rowsA);
    const { resource } = resourceOf(rows);
    expect(resource.indexOf(2)).toBe(1);
    expect(resource.item(3)?.name).toBe("Città");
    expect(resource.indexOf(9)).toBe(-1);
    expect(resource.item(9)).toBeUndefined();
    expect(resource.disabled(rowsA[0] as Row)).toBe(false);
    setRows([{ id: 9, name: "Nine" }]);
    expect(resource.indexOf(9)).toBe(0);
    expect(resource.indexOf(2)).toBe(-1);
  });

  it("throws on a repeated key when looking up", () => {
    const { resource } = resourceOf(() => [rowsA[0] as Row, rowsA[0] as Row]);
    expect(() => resource.indexOf(1)).toThrow("Duplicate selection key");
    expect(() => resource.item(1)).toThrow("Duplicate selection key");
  });

  it.each<[string, SelectionRowState<Row>, number]>([
    ["ready", { status: "ready", value: rowsA }, 3],
    ["pending with previous rows", { status: "pending", previous: rowsA.slice(0, 1) }, 1],
    ["error without rows", { status: "error" }, 0],
  ])("takes the rows of a %s state", (_, state, length) => {
    const resource = createRoot(() =>
      createSelectionResource<Row, number>({ state: () => state, key: (r) => r.id, label: (r) => r.name }),
    );
    expect(resource.items().length).toBe(length);
  });

  it("builds the index on first search and rebuilds it only for new rows or revisions", () => {
    const [state, setState] = createSignal<SelectionRowState<Row>>({ status: "ready", value: rowsA });
    const [revision, setRevision] = createSignal(0);
    const build = vi.fn((rows: readonly Row[] | { length: number }) =>
      createSearchIndex(rows.length, (i) => (rows as Row[])[i]?.name ?? ""),
    );
    const resource = createRoot(() =>
      createSelectionResource<Row, number>({
        state,
        revision,
        key: (r) => r.id,
        label: (r) => r.name,
        search: build,
      }),
    );
    expect(build).not.toHaveBeenCalled();
    expect([...resource.search().search("cit")]).toEqual([2]);
    setState({ status: "ready", value: rowsA });
    resource.search();
    expect(build).toHaveBeenCalledTimes(1);
    setRevision(1);
    resource.search();
    expect(build).toHaveBeenCalledTimes(2);
  });

  it("searches searchText with the index options", () => {
    const { resource } = resourceOf(() => rowsA, {
      searchText: (r: Row) => `${r.name} n${r.id}`,
      search: { mode: "words" },
    });
    expect([...resource.search().search("n2")]).toEqual([1]);
  });

  it("is disposed with its owner, once, telling its listeners", () => {
    const refresh = vi.fn();
    const { resource, dispose } = resourceOf(() => rowsA, { refresh });
    const before = vi.fn();
    resource.onDispose(before);
    resource.refresh();
    dispose();
    resource.dispose();
    expect(before).toHaveBeenCalledTimes(1);
    expect(refresh).toHaveBeenCalledTimes(1);
    const after = vi.fn();
    resource.onDispose(after);
    expect(after).toHaveBeenCalledTimes(1);
    expect(() => resource.search()).toThrow("Selection resource has been disposed");
  });
});

describe("createHierarchyResource", () => {
  const tree: Row[] = [
    { id: 1, name: "Metals", parent: null },
    { id: 2, name: "Screws", parent: 1 },
    { id: 3, name: "Plastics", parent: null },
    { id: 4, name: "Zinc screws", parent: 2 },
    { id: 5, name: "Bolts", parent: 1 },
    { id: 6, name: "Orphan", parent: 42 },
  ];
  const hierarchy = (rows: () => Row[]) =>
    createRoot(() =>
      createHierarchyResource<Row, number>({
        items: rows,
        key: (r) => r.id,
        label: (r) => r.name,
        parent: (r) => r.parent ?? null,
      }),
    );

  it("groups children by parent in row order", () => {
    const [rows, setRows] = createSignal(tree);
    const resource = hierarchy(rows);
    expect([...resource.children()]).toEqual([
      [null, [1, 3]],
      [1, [2, 5]],
      [2, [4]],
      [42, [6]],
    ]);
    setRows(tree.slice(0, 2));
    expect([...resource.children()]).toEqual([
      [null, [1]],
      [1, [2]],
    ]);
  });

  it.each([
    [4, ["Metals", "Screws", "Zinc screws"]],
    [3, ["Plastics"]],
    [6, ["Orphan"]],
    [99, []],
  ])("the path of %d is %j", (key, names) => {
    expect(
      hierarchy(() => tree)
        .path(key)
        .map((r) => r.name),
    ).toEqual(names);
  });

  it.each([
    ["its own parent", [{ id: 1, name: "Self", parent: 1 }]],
    [
      "a longer cycle",
      [
        { id: 1, name: "A", parent: 2 },
        { id: 2, name: "B", parent: 1 },
      ],
    ],
  ])("rejects a row that is %s", (_, rows) => {
    expect(() => hierarchy(() => rows).path(1)).toThrow("Cyclic hierarchy");
  });

  it("keeps the selection members", () => {
    const resource = hierarchy(() => tree);
    expect(resource.indexOf(5)).toBe(4);
    expect(resource.parent(tree[1] as Row)).toBe(1);
  });
});
