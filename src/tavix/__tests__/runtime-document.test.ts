import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { DocumentCodec } from "../../tavix-api/codecs";
import type { Document, DocumentView, Node } from "../../tavix-api/types";
import { copyDocumentValue, decodeDocument, documentText, encodeDocument } from "../runtime-document";
import type { DocumentValue } from "../runtime-document";

/** A value through the real wire: encoded, written by the service's codec, read back and decoded. */
function throughWire(value: unknown): DocumentValue {
  const document = encodeDocument(value);
  const bytes = new Uint8Array(DocumentCodec.serializedSize(document));
  DocumentCodec.serializeInto(document, bytes, 0);
  return decodeDocument(DocumentCodec.parse(bytes) as DocumentView);
}

type NodeFields = Partial<Node> & Pick<Node, "kind" | "end">;
const node = (fields: NodeFields): Node => ({
  signed: 0n,
  unsigned: 0n,
  number: 0,
  key: "",
  text: "",
  length: 0,
  reserved: 0,
  ...fields,
});
const doc = (...nodes: NodeFields[]): Document => ({ nodes: nodes.map(node) });

/** A value `levels` containers below the root: [[[...[1]...]]]. */
function nested(levels: number): unknown {
  let value: unknown = 1;
  for (let i = 0; i < levels; i++) value = [value];
  return value;
}

function readDown(value: DocumentValue, levels: number): DocumentValue {
  let current = value;
  for (let i = 0; i < levels; i++) current = (current as DocumentValue[])[0] as DocumentValue;
  return current;
}

describe("encodeDocument", () => {
  it.each([
    ["an empty object", {}, [{ kind: 7, end: 1, length: 0 }]],
    ["an object whose only member is absent", { a: undefined }, [{ kind: 7, end: 1, length: 0 }]],
    [
      "an array with one absent element",
      [undefined],
      [
        { kind: 6, end: 2, length: 1 },
        { kind: 0, end: 2 },
      ],
    ],
    ["5", 5, [{ kind: 2, signed: 5n, end: 1 }]],
    ["-0", -0, [{ kind: 2, signed: 0n, end: 1 }]],
    ["5.5", 5.5, [{ kind: 4, number: 5.5, end: 1 }]],
    ["2^53", 2 ** 53, [{ kind: 4, number: 2 ** 53, end: 1 }]],
    ["1e300", 1e300, [{ kind: 4, number: 1e300, end: 1 }]],
    ["the big integer 2^63", 2n ** 63n, [{ kind: 3, unsigned: 2n ** 63n, end: 1 }]],
    ["the big integer -1", -1n, [{ kind: 2, signed: -1n, end: 1 }]],
    ["the big integer 2^64 - 1", 2n ** 64n - 1n, [{ kind: 3, unsigned: 2n ** 64n - 1n, end: 1 }]],
    ["the big integer -2^63", -(2n ** 63n), [{ kind: 2, signed: -(2n ** 63n), end: 1 }]],
    ["true", true, [{ kind: 1, unsigned: 1n, end: 1 }]],
    ["a text", "Lotto", [{ kind: 5, text: "Lotto", end: 1 }]],
    [
      "an object in member order",
      { b: null, a: [false, "x"] },
      [
        { kind: 7, end: 5, length: 2 },
        { kind: 0, key: "b", end: 2 },
        { kind: 6, key: "a", end: 5, length: 2 },
        { kind: 1, end: 4 },
        { kind: 5, text: "x", end: 5 },
      ],
    ],
  ] as [string, unknown, NodeFields[]][])("%s", (_name, value, nodes) => {
    expect(encodeDocument(value)).toEqual(doc(...nodes));
  });

  it("writes a value shared by two branches twice", () => {
    const shared = { x: 1 };
    expect(encodeDocument([shared, shared]).nodes.map((n) => n.kind)).toEqual([6, 7, 2, 7, 2]);
  });

  const cyclic: Record<string, unknown> = {};
  cyclic.self = { back: cyclic };
  const cyclicArray: unknown[] = [];
  cyclicArray.push([cyclicArray]);

  it.each([
    ["2^64", 2n ** 64n, RangeError, "Integer exceeds 64 bits"],
    ["-2^63 - 1", -(2n ** 63n) - 1n, RangeError, "Integer exceeds 64 bits"],
    ["NaN", Number.NaN, RangeError, "Expected a finite number"],
    ["Infinity in an array", [Number.POSITIVE_INFINITY], RangeError, "Expected a finite number"],
    ["a function", { f: () => 1 }, TypeError, "Unsupported document value"],
    ["a symbol", Symbol("s"), TypeError, "Unsupported document value"],
    ["a date", new Date(0), TypeError, "Unsupported document value"],
    ["an object that holds itself", cyclic, TypeError, "Cyclic document"],
    ["an array that holds itself", cyclicArray, TypeError, "Cyclic document"],
    ["65 levels below the root", nested(65), RangeError, "Document exceeds its limits"],
    ["16,385 nodes", Array.from({ length: 16_384 }, () => 0), RangeError, "Document exceeds its limits"],
  ] as [string, unknown, ErrorConstructor, string][])("refuses %s", (_name, value, type, text) => {
    const failure = (() => {
      try {
        encodeDocument(value);
      } catch (error) {
        return error;
      }
      return undefined;
    })();
    expect(failure).toBeInstanceOf(type);
    expect((failure as Error).message).toBe(text);
  });

  it("takes 16,384 nodes and 64 levels", () => {
    expect(encodeDocument(Array.from({ length: 16_383 }, () => 0)).nodes).toHaveLength(16_384);
    expect(readDown(throughWire(nested(64)), 64)).toBe(1);
  });
});

describe("decodeDocument", () => {
  it("gives numbers up to 2^53 - 1 and big integers beyond", () => {
    expect(decodeDocument(doc({ kind: 3, unsigned: 2n ** 53n - 1n, end: 1 }))).toBe(2 ** 53 - 1);
    expect(decodeDocument(doc({ kind: 3, unsigned: 2n ** 53n, end: 1 }))).toBe(2n ** 53n);
    expect(decodeDocument(doc({ kind: 2, signed: -(2n ** 53n), end: 1 }))).toBe(-(2n ** 53n));
    expect(decodeDocument(doc({ kind: 2, signed: -(2n ** 53n) + 1n, end: 1 }))).toBe(-(2 ** 53) + 1);
  });

  // Each document is malformed below its root; `read` reaches the bad node from the decoded root.
  const member = (name: string) => (root: DocumentValue) => (root as Record<string, DocumentValue>)[name];
  it.each([
    ["no nodes", doc(), undefined, RangeError, "Invalid document size"],
    [
      "a root shorter than the nodes",
      doc({ kind: 0, end: 1 }, { kind: 0, end: 2 }),
      undefined,
      RangeError,
      "Trailing document nodes",
    ],
    [
      "65 levels",
      encodeDepth(65),
      (root: DocumentValue) => readDown(root, 65),
      RangeError,
      "Invalid document depth",
    ],
    [
      "a non-zero reserved field",
      doc({ kind: 7, end: 2, length: 1 }, { kind: 0, key: "a", end: 2, reserved: 1 }),
      member("a"),
      RangeError,
      "Invalid document node",
    ],
    [
      "a scalar with children",
      doc({ kind: 7, end: 3, length: 1 }, { kind: 0, key: "a", end: 3 }, { kind: 0, end: 3 }),
      member("a"),
      RangeError,
      "Scalar has children",
    ],
    [
      "a boolean of 2",
      doc({ kind: 6, end: 2, length: 1 }, { kind: 1, unsigned: 2n, end: 2 }),
      member("0"),
      RangeError,
      "Invalid scalar",
    ],
    [
      "NaN",
      doc({ kind: 6, end: 2, length: 1 }, { kind: 4, number: Number.NaN, end: 2 }),
      member("0"),
      RangeError,
      "Invalid scalar",
    ],
    [
      "kind 8",
      doc({ kind: 6, end: 2, length: 1 }, { kind: 8, end: 2 }),
      member("0"),
      TypeError,
      "Invalid document kind",
    ],
    [
      "a child beyond its container",
      doc(
        { kind: 6, end: 4, length: 2 },
        { kind: 6, end: 3, length: 1 },
        { kind: 0, end: 4 },
        { kind: 0, end: 4 },
      ),
      member("0"),
      RangeError,
      "Invalid document child",
    ],
    [
      "a wrong child count",
      doc({ kind: 6, end: 2, length: 2 }, { kind: 0, end: 2 }),
      undefined,
      TypeError,
      "Invalid document children",
    ],
    [
      "two members of one name",
      doc(
        { kind: 7, end: 4, length: 1 },
        { kind: 7, key: "o", end: 4, length: 2 },
        { kind: 0, key: "a", end: 3 },
        { kind: 0, key: "a", end: 4 },
      ),
      member("o"),
      TypeError,
      "Invalid document children",
    ],
  ] as [string, Document, ((root: DocumentValue) => unknown) | undefined, ErrorConstructor, string][])(
    "%s fails where it is read",
    (_name, document, read, type, text) => {
      const attempt = () => {
        const root = decodeDocument(document);
        if (read === undefined) return;
        read(root);
      };
      if (read !== undefined) expect(() => decodeDocument(document)).not.toThrow();
      expect(attempt).toThrow(type);
      expect(attempt).toThrow(text);
      if (read === undefined) return;
      // A plain copy reads the whole document: it fails as reading every view member would.
      const wholeRead = caught(() => plain(decodeDocument(document)));
      const copied = caught(() => copyDocumentValue(decodeDocument(document)));
      expect(copied).toBeInstanceOf(wholeRead?.constructor as ErrorConstructor);
      expect(copied?.message).toBe(wholeRead?.message);
    },
  );

  it("refuses 16,385 nodes before reading any", () => {
    const nodes = Array.from({ length: 16_385 }, (_, i) =>
      node({ kind: i === 0 ? 6 : 0, end: i === 0 ? 16_385 : i + 1, length: i === 0 ? 16_384 : 0 }),
    );
    expect(() => decodeDocument({ nodes })).toThrow(new RangeError("Invalid document size"));
  });

  it("gives read-only, null-prototype views that list their stored members", () => {
    const root = throughWire({ name: "Linea 1", list: [1, "due", null], nested: { on: true } }) as Record<
      string,
      unknown
    >;
    const list = root.list as unknown[];
    expect(Object.getPrototypeOf(root)).toBeNull();
    expect(Object.keys(root)).toEqual(["name", "list", "nested"]);
    expect({ ...root }.name).toBe("Linea 1");
    expect(JSON.stringify(root)).toBe('{"name":"Linea 1","list":[1,"due",null],"nested":{"on":true}}');
    expect(Array.isArray(list)).toBe(true);
    expect(list.length).toBe(3);
    expect([...list]).toEqual([1, "due", null]);
    expect(Object.keys(list)).toEqual(["0", "1", "2"]);
    expect("name" in root).toBe(true);
    expect("toString" in root).toBe(false);
    expect(root.toString).toBeUndefined();
    expect(root.nested).toBe(root.nested);
    expect(list[3]).toBeUndefined();
  });

  it.each([
    ["set", (v: Record<string, unknown>) => (v.name = "x")],
    ["set an array element", (v: Record<string, unknown>) => ((v.list as unknown[])[0] = 2)],
    ["delete", (v: Record<string, unknown>) => delete v.name],
    ["define", (v: Record<string, unknown>) => Object.defineProperty(v, "x", { value: 1 })],
    ["set the prototype", (v: Record<string, unknown>) => Object.setPrototypeOf(v, {})],
    ["prevent extensions", (v: Record<string, unknown>) => Object.freeze(v)],
    ["push", (v: Record<string, unknown>) => Array.prototype.push.call(v.list, 1)],
  ])("refuses to %s", (_name, write) => {
    const view = throughWire({ name: "a", list: [1] }) as Record<string, unknown>;
    expect(() => write(view)).toThrow(new TypeError("Document views are read-only"));
  });

  it("does not read members that are only listed", () => {
    // The member's node is malformed; listing the names must not reach it.
    const root = decodeDocument(
      doc({ kind: 7, end: 2, length: 1 }, { kind: 0, key: "bad", end: 2, reserved: 9 }),
    );
    expect(Object.keys(root as object)).toEqual(["bad"]);
    expect(() => JSON.stringify(root)).toThrow("Invalid document node");
  });

  it("copies a member named __proto__ as a member of its own", () => {
    const received = throughWire(JSON.parse('{"__proto__":{"admin":true},"name":"a"}'));
    const copied = copyDocumentValue(received) as Record<string, unknown>;
    expect(Object.getPrototypeOf(copied)).toBe(Object.prototype);
    expect(Object.keys(copied)).toEqual(["__proto__", "name"]);
    expect(copied.admin).toBeUndefined();
    expect(Object.getOwnPropertyDescriptor(copied, "__proto__")?.value).toEqual({ admin: true });
  });
});

describe("documentText", () => {
  it("gives a plain text unchanged and decodes a received one once", () => {
    expect(documentText("già")).toBe("già");
    let decoded = 0;
    const cached = { text: undefined as string | undefined };
    const field = {
      decodeIntoCache() {
        if (cached.text === undefined) {
          decoded++;
          cached.text = "Linea 1";
        }
        return cached.text;
      },
    };
    expect([documentText(field), documentText(field)]).toEqual(["Linea 1", "Linea 1"]);
    expect(decoded).toBe(1);
  });
});

/** What a value becomes through a document: exact big integers as numbers where safe, -0 as 0. */
function normalised(value: unknown): unknown {
  if (typeof value === "bigint")
    return value >= -(2n ** 53n - 1n) && value <= 2n ** 53n - 1n ? Number(value) : value;
  if (Object.is(value, -0)) return 0;
  if (Array.isArray(value)) return value.map((v) => (v === undefined ? null : normalised(v)));
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(
      Object.entries(value).flatMap(([k, v]) => (v === undefined ? [] : [[k, normalised(v)]])),
    );
  }
  return value;
}

/** Plain arrays and Object-prototype objects throughout, as a copy must give them. */
function plainStrict(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(plainStrict);
  if (value !== null && typeof value === "object") {
    const copy: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) copy[k] = plainStrict(v);
    return copy;
  }
  return value;
}

function caught(body: () => unknown): Error | undefined {
  try {
    body();
  } catch (error) {
    return error as Error;
  }
  return undefined;
}

function plain(value: DocumentValue): unknown {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return [...(value as Iterable<DocumentValue>)].map(plain);
  return Object.fromEntries(
    Object.keys(value).map((k) => [k, plain((value as Record<string, DocumentValue>)[k] as DocumentValue)]),
  );
}

describe("a document through the service's codec", () => {
  const scalar = fc.oneof(
    fc.constant(null),
    fc.boolean(),
    fc.double({ noNaN: true, noDefaultInfinity: true }),
    fc.integer(),
    fc.bigInt({ min: -(2n ** 63n), max: 2n ** 64n - 1n }),
    fc.string(),
    fc.constant(undefined),
  );
  const { value } = fc.letrec((tie) => ({
    value: fc.oneof({ depthSize: "small", withCrossShrink: true }, scalar, tie("array"), tie("object")),
    array: fc.array(tie("value"), { maxLength: 6 }),
    object: fc.dictionary(fc.string({ maxLength: 6 }), tie("value"), { maxKeys: 6 }),
  }));

  it("comes back as the value it was, normalised", () => {
    fc.assert(
      fc.property(value, (v) => {
        const received = throughWire(v);
        const expected = (normalised([v]) as unknown[])[0];
        expect(plain(received)).toEqual(expected);
        // The plain copy is made from the nodes, apart from the views: it must give the same value.
        expect(copyDocumentValue(received)).toStrictEqual(plainStrict(expected));
      }),
      { numRuns: 300 },
    );
  });
});

function encodeDepth(levels: number): Document {
  // Built by hand: the encoder refuses to write a document this deep.
  const nodes: NodeFields[] = [];
  for (let i = 0; i < levels; i++) nodes.push({ kind: 6, end: levels + 1, length: 1 });
  nodes.push({ kind: 0, end: levels + 1 });
  return doc(...nodes);
}
