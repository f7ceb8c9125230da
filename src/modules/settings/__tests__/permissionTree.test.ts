import { describe, expect, it } from "vitest";
import {
  buildPermissionTree,
  expandedForBitmap,
  permissionBitCount,
  permissionLabel,
  permissionSelection,
  togglePermissionBits,
  type PermissionNodeInput,
  type PermissionTreeNode,
} from "../permissionTree";

const node = (id: number, parent: number | null, label: string, value = ""): PermissionNodeInput => ({
  id,
  parent: parent === null ? { variant: "None" } : { variant: "Some", value: parent },
  label,
  value,
});

describe("permissionLabel", () => {
  it.each([
    [" Sort Rows ", "Modifica priorità"],
    ["ALTRO permesso", "Altro permesso"],
    ["ARTICOLI", "Articoli"],
    [" Clienti ", "Clienti"],
    ["runtime agents", "Remote agents"],
    ["FORM INSERT", "Inserimento"],
    ["PLUGINS MANAGE", "Aggiungi, rimuovi e abilita plugin"],
    ["controllo qualita", "Controllo qualità"],
    ["visualizza costi", "Visualizzazione costi"],
    ["PROTOCOL INVOKE", "Protocol invoke"],
    ["gestione_utenti", "Gestione_utenti"],
    ["   ", ""],
    ["", ""],
  ])("%j is shown as %j", (text, label) => {
    expect(permissionLabel(text)).toBe(label);
  });
});

/** The tree as nested [label, bit, permissionBits, children] for comparison. */
type Shape = [string, number | null, readonly number[], Shape[]];
const shape = (nodes: readonly PermissionTreeNode[]): Shape[] =>
  nodes.map((n) => [n.label, n.bit, n.permissionBits, shape(n.children)]);

describe("buildPermissionTree", () => {
  it.each<[string, PermissionNodeInput[] | null, Shape[], number[]]>([
    ["an absent list is empty", null, [], []],
    [
      "children by parent in list order, bits in preorder",
      [
        node(1, null, "ARTICOLI"),
        node(3, 1, "LIST", "5"),
        node(2, 1, "DELETE", "2"),
        node(4, null, "VIEW", "0"),
        node(5, 3, "FORM UPDATE", "7"),
      ],
      [
        [
          "Articoli",
          null,
          [5, 7, 2],
          [
            ["Lista", 5, [5, 7], [["Modifica", 7, [7], []]]],
            ["Eliminazione", 2, [2], []],
          ],
        ],
        ["Visualizzazione", 0, [0], []],
      ],
      [5, 7, 2, 0],
    ],
    [
      "a child listed before its parent still hangs under it",
      [node(2, 1, "VIEW", "3"), node(1, null, "STATISTICHE")],
      [["Statistiche", null, [3], [["Visualizzazione", 3, [3], []]]]],
      [3],
    ],
    [
      "a missing parent makes a root",
      [node(1, 9999, "STATISTICHE"), node(2, 1, "VIEW", "12")],
      [["Statistiche", null, [12], [["Visualizzazione", 12, [12], []]]]],
      [12],
    ],
    [
      "only a non-negative integer text is a bit",
      [
        node(1, null, "a", "x12"),
        node(2, null, "b", "-1"),
        node(3, null, "c", "1.5"),
        node(4, null, "d", " 3"),
        node(5, null, "e", ""),
        node(6, null, "f", "007"),
      ],
      [
        ["A", null, [], []],
        ["B", null, [], []],
        ["C", null, [], []],
        ["D", null, [], []],
        ["E", null, [], []],
        ["F", 7, [7], []],
      ],
      [7],
    ],
  ])("%s", (_name, list, expected, bits) => {
    const tree = buildPermissionTree(list);
    expect(shape(tree.roots)).toEqual(expected);
    expect(tree.bits).toEqual(bits);
  });
});

describe("permissionSelection", () => {
  it.each<[string, readonly number[], boolean | null]>([
    ["10", [], false],
    ["000", [0, 1], false],
    ["110", [0, 1], true],
    ["100", [0, 1], null],
    // A position beyond the bitmap counts as "0".
    ["1", [0, 4], null],
    ["", [3], false],
  ])("bitmap %j, bits %j: %j", (bitmap, bits, expected) => {
    expect(permissionSelection(bitmap, bits)).toBe(expected);
  });
});

describe("togglePermissionBits", () => {
  it.each<[string, string, readonly number[], boolean, number, string]>([
    ["pads to the bit count", "101", [4, 5], true, 10, "1010110000"],
    ["pads to the highest bit beyond the bit count", "1", [6], true, 3, "1000001"],
    ["keeps a longer bitmap", "1111111111110", [1, 12], false, 10, "1011111111110"],
    ["clears a subtree", "1111", [0, 2], false, 4, "0101"],
    ["a node without bits changes nothing", "10", [], true, 10, "10"],
  ])("%s", (_name, bitmap, bits, checked, count, expected) => {
    expect(togglePermissionBits(bitmap, bits, checked, count)).toBe(expected);
  });
});

describe("the bit count and the expanded set", () => {
  it.each<[number | null, number[], number]>([
    [100, [3, 7], 100],
    [0, [3], 0],
    [null, [3, 7, 1], 8],
    [null, [], 0],
  ])("session %j, tree bits %j: %j", (session, bits, expected) => {
    expect(permissionBitCount(session, bits)).toBe(expected);
  });

  it("expands the parents with a set bit below them, and no leaf", () => {
    const tree = buildPermissionTree([
      node(1, null, "A"),
      node(2, 1, "B"),
      node(3, 2, "x", "4"),
      node(4, 1, "y", "1"),
      node(5, null, "C"),
      node(6, 5, "z", "2"),
    ]);
    expect([...expandedForBitmap(tree.roots, "00001")].sort()).toEqual([1, 2]);
    expect([...expandedForBitmap(tree.roots, "01")]).toEqual([1]);
    expect([...expandedForBitmap(tree.roots, "")]).toEqual([]);
  });
});
