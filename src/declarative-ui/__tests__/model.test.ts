import { describe, expect, it } from "vitest";
import {
  arrayTableSelection,
  canInvokeOperation,
  cloneValue,
  collectionSelection,
  defaultValueOf,
  fieldLabel,
  hasEditableSettings,
  isValidAlias,
  makeSelectionKeys,
  matchesCondition,
  readPath,
  resolveSchema,
  setAtPath,
  withoutMember,
  writeJson,
} from "../model";
import { decodeDocument, encodeDocument } from "../../tavix/runtime-document";

describe("writeJson", () => {
  it.each([
    [{ a: 1, b: [true, null, "x"] }, '{"a":1,"b":[true,null,"x"]}'],
    [2n ** 63n, "9223372036854775808"],
    [{ big: -(2n ** 60n), n: -0 }, '{"big":-1152921504606846976,"n":0}'],
    [{ gone: undefined, kept: 1 }, '{"kept":1}'],
    [[undefined, NaN], "[null,null]"],
  ])("writes %o as %s", (value, text) => {
    expect(writeJson(value)).toBe(text);
  });

  it("writes what JSON.stringify refuses for big integers, and indents on request", () => {
    expect(() => JSON.stringify({ v: 2n ** 53n + 1n })).toThrow(TypeError);
    expect(writeJson({ v: [1, 2n ** 53n + 1n] }, 2)).toBe(
      '{\n  "v": [\n    1,\n    9007199254740993\n  ]\n}',
    );
  });

  it("reads a decoded document view like a plain value and refuses cycles", () => {
    const view = decodeDocument(encodeDocument({ a: [1, { b: 2n ** 60n }], c: "x" }));
    expect(writeJson(view)).toBe('{"a":[1,{"b":1152921504606846976}],"c":"x"}');
    const copy = cloneValue(view) as { a: unknown[] };
    expect(Array.isArray(copy.a) && typeof copy.a.map).toBe("function");
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(() => writeJson(cyclic)).toThrow(TypeError);
  });
});

describe("copies of records", () => {
  // JSON.parse makes "__proto__" a member of its own, as the server's documents may name one.
  const record = JSON.parse('{"__proto__":{"polluted":true},"kept":1,"gone":2}') as Record<string, unknown>;
  it.each([
    ["cloneValue", (): Record<string, unknown> => cloneValue(record)],
    ["withoutMember", (): Record<string, unknown> => withoutMember(record, "gone")],
  ])("%s keeps a member named __proto__ as a member", (_name, copyOf) => {
    const copy = copyOf();
    expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
    expect(Object.keys(copy)).toContain("__proto__");
    expect(Object.getOwnPropertyDescriptor(copy, "__proto__")?.value).toEqual({ polluted: true });
    expect("polluted" in copy).toBe(false);
  });
});

describe("paths and conditions", () => {
  it.each([
    [{ "a/b": { c: 3 } }, "/a~1b/c", 3],
    [{ "a~b": 1 }, "/a~0b", 1],
    [{ a: [10, 20] }, ["a", 1], 20],
    [{ a: 1 }, "/__proto__", undefined],
    [{ a: 1 }, ["constructor"], undefined],
    [{ a: "text" }, "/a/length", undefined],
    [{ a: 1 }, "", { a: 1 }],
  ])("readPath(%o, %o) is %o", (value, path, expected) => {
    expect(readPath(value, path)).toEqual(expected);
  });

  it.each([
    [undefined, true],
    [{ path: "/x", in: [1, 2] }, true],
    [{ path: "/x", in: [3] }, false],
    [{ path: "/y", exists: false }, true],
    [{ path: "/x", exists: true }, true],
    [{ path: "/x", notEquals: 1 }, false],
    [{ path: "/x", equals: 1 }, true],
    [{ path: "/o", equals: { k: [1] } }, true],
    [{ path: "/big", equals: 2n ** 60n }, true],
  ])("condition %o is %s", (condition, expected) => {
    expect(matchesCondition(condition, { x: 1, o: { k: [1] }, big: 2n ** 60n })).toBe(expected);
  });

  it("updates immutably, appends at the length and refuses other array segments", () => {
    const value = { list: [1, 2], other: { keep: true } };
    const next = setAtPath(value, ["list", 2], 3) as typeof value;
    expect(next.list).toEqual([1, 2, 3]);
    expect(value.list).toEqual([1, 2]);
    expect(next.other).toBe(value.other);
    expect(setAtPath([1], ["x"], 2)).toEqual([1]);
    expect(setAtPath([1], [5], 2)).toEqual([1]);
    expect(setAtPath("scalar", ["a"], 1)).toEqual({ a: 1 });
  });
});

describe("canInvokeOperation", () => {
  const flags = { PROTOCOL_READ: true, PROTOCOL_WRITE: false, PLUGIN_CONFIGURATION_MANAGE: true };
  it.each([
    [undefined, false, true],
    ["discover", false, true],
    ["read", false, true],
    ["write", false, false],
    ["invoke", false, false],
    ["configure", false, true],
    ["configure", true, false],
    ["Read", false, false],
    ["__proto__", false, false],
  ])("access %s (agent scope %s) is %s", (access, agentScope, expected) => {
    expect(canInvokeOperation(flags, access, agentScope)).toBe(expected);
  });
});

describe("schemas", () => {
  const root = {
    definitions: { speed: { type: "integer", minimum: 20, default: 120 } },
  };
  it("resolves local references under the schema's own keywords and merges allOf", () => {
    expect(resolveSchema({ $ref: "#/definitions/speed", title: "Velocità" }, root)).toEqual({
      type: "integer",
      minimum: 20,
      default: 120,
      title: "Velocità",
    });
    expect(
      resolveSchema({
        allOf: [
          { properties: { a: { type: "string" } }, required: ["a"] },
          { properties: { b: { type: "number" } }, required: ["b"] },
        ],
      }),
    ).toEqual({ properties: { a: { type: "string" }, b: { type: "number" } }, required: ["a", "b"] });
  });

  it.each([
    ["a default", { type: "string", default: "x" }, "x"],
    ["a constant", { const: 5 }, 5],
    ["a nullable type list", { type: ["string", "null"] }, null],
    ["a type list", { type: ["integer", "string"], minimum: 3 }, 3],
    ["alternatives", { oneOf: [{ type: "boolean" }, { type: "string" }] }, false],
    [
      "an object",
      {
        type: "object",
        required: ["a"],
        properties: { a: { type: "string" }, b: { type: "integer", default: 2 }, c: {} },
      },
      { a: "", b: 2 },
    ],
    ["an array", { type: "array", minItems: 2, items: { type: "number", minimum: 1 } }, [1, 1]],
    ["a huge array", { type: "array", minItems: 1000, items: { type: "null" } }, Array(128).fill("")],
    ["an enum", { enum: ["b", "a"] }, "b"],
    ["a boolean", { type: "boolean" }, false],
    ["a number", { type: "number" }, 0],
    ["a reference", { $ref: "#/definitions/speed" }, 120],
    ["nothing", {}, ""],
  ])("defaultValueOf %s", (_name, schema, expected) => {
    expect(defaultValueOf(schema, { ...root, ...schema })).toEqual(expected);
  });

  it("gives null beyond the depth limit and copies defaults", () => {
    const deep: Record<string, unknown> = { type: "object", required: ["x"], properties: {} };
    let node = deep;
    for (let i = 0; i < 20; i++) {
      const child: Record<string, unknown> = { type: "object", required: ["x"], properties: {} };
      (node.properties as Record<string, unknown>).x = child;
      node = child;
    }
    let value = defaultValueOf(deep) as Record<string, unknown>;
    let levels = 0;
    while (value && typeof value === "object") {
      value = value.x as Record<string, unknown>;
      levels++;
    }
    expect(levels).toBe(17);
    const schema = { default: { list: [1] } };
    const made = defaultValueOf(schema) as { list: number[] };
    made.list.push(2);
    expect(schema.default.list).toEqual([1]);
  });

  it.each([
    ["speedLimit", {}, "Speed Limit"],
    ["line_speed", {}, "Line speed"],
    ["x", { title: "Formato" }, "Formato"],
  ])("fieldLabel(%s)", (key, schema, label) => {
    expect(fieldLabel(key, schema)).toBe(label);
  });

  it.each([
    ["no schema", undefined, {}, false],
    ["hidden", { type: "string" }, { hidden: true }, false],
    ["a constant", { const: 1 }, {}, false],
    ["a null", { type: "null" }, {}, false],
    ["an open map", { type: "object", additionalProperties: { type: "string" } }, {}, true],
    [
      "a closed map",
      { type: "object", additionalProperties: { type: "string" }, maxProperties: 0 },
      {},
      false,
    ],
    ["hidden properties", { properties: { a: { type: "string" } } }, { a: { hidden: true } }, false],
    ["an empty array", { type: "array", maxItems: 0 }, {}, false],
    ["an alternative", { oneOf: [{ const: 1 }, { type: "string" }] }, {}, true],
    ["a nullable list", { type: ["null", "integer"] }, {}, true],
  ])("hasEditableSettings: %s", (_name, schema, ui, expected) => {
    expect(hasEditableSettings(schema, ui)).toBe(expected);
  });
});

describe("console selections", () => {
  it("makes keys from labels, unique in the map and the selection", () => {
    expect(makeSelectionKeys(["Pompa A", "Pompa A", ""], [])).toEqual(["Pompa_A", "Pompa_A_2", "item"]);
    expect(makeSelectionKeys(["Pompa A", "constructor", "Velocità"], ["Pompa_A"])).toEqual([
      "Pompa_A_2",
      "constructor_2",
      "Velocita_",
    ]);
    const long = makeSelectionKeys(["x".repeat(200)], [])[0] ?? "";
    expect(long).toHaveLength(112);
    expect(isValidAlias(long)).toBe(true);
    expect(isValidAlias("a b")).toBe(false);
  });

  it.each([
    ["every item with a selection", [{ selection: 1 }, { selection: { a: 1 } }], 0, 3, [1, { a: 1 }]],
    ["one without", [{ selection: 1 }, { label: "x" }], 0, undefined, null],
    ["beyond maxItems", [{ selection: 1 }, { selection: 2 }], 2, 3, null],
    ["nothing", [], 0, undefined, null],
  ])("array table: %s", (_name, items, rows, maxItems, expected) => {
    expect(arrayTableSelection(items, rows, maxItems)).toEqual(expected);
  });

  const context = {
    readonly: false,
    isArray: false,
    resourceKeys: false,
    capacity: undefined,
    usedKeys: ["Pompa_A"],
  };
  it.each([
    ["read-only", [{ selection: 1 }], { readonly: true }, { kind: "ignore" }],
    ["over capacity", [{ selection: 1 }, { selection: 2 }], { capacity: 1 }, { kind: "ignore" }],
    [
      "several with resource keys",
      [{ selection: 1 }, { selection: 2 }],
      { resourceKeys: true, capacity: 1 },
      { kind: "ignore" },
    ],
    [
      "several into a map",
      [
        { label: "Pompa A", selection: { id: 1 } },
        { label: "Pompa A", selection: { id: 2 } },
      ],
      {},
      {
        kind: "add",
        entries: [
          ["Pompa_A_2", { id: 1 }],
          ["Pompa_A_3", { id: 2 }],
        ],
      },
    ],
    [
      "several into an array",
      [{ selection: 1 }, { selection: 2 }],
      { isArray: true },
      { kind: "append", values: [1, 2] },
    ],
    [
      "one item opens the dialog",
      [{ label: "Ricetta 1", selection: { v: 1 }, selectionUi: { x: { hidden: true } } }],
      {},
      { kind: "dialog", key: "Ricetta_1", value: { v: 1 }, ui: { x: { hidden: true } } },
    ],
  ])("keyed collection: %s", (_name, items, overrides, expected) => {
    expect(collectionSelection(items, { ...context, ...overrides })).toEqual(expected);
  });
});
