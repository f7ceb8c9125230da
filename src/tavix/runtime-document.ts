// Free-form values exchanged with runtime agents travel as agent documents. Encoding writes a value as
// nodes for an argument codec; decoding hands out read-only views that resolve and check each member
// only when it is read, so a large document costs what the screen reads of it.
import {
  DocumentKind,
  MAX_DOCUMENT_DEPTH,
  MAX_DOCUMENT_NODES,
  MAX_EXACT_INTEGER,
  MAX_UNSIGNED_64,
  MIN_SIGNED_64,
  checkDocumentChild,
  checkDocumentChildren,
  checkDocumentNode,
  checkDocumentSize,
  documentError,
} from "@vantrel/stagehand-agent-protocol";
import type { SequenceView } from "@vantrel/flatweave";
import type { Document, DocumentView, Node, NodeView } from "../tavix-api/types";

/** A decoded value: a scalar, a big integer beyond ±(2^53 − 1), or a read-only container view. */
export type DocumentValue =
  null | boolean | number | bigint | string | DocumentArrayView | DocumentObjectView;

/** A decoded array: indexed members, `length` and iteration; no array methods. */
export interface DocumentArrayView {
  readonly length: number;
  readonly [index: number]: DocumentValue | undefined;
  [Symbol.iterator](): Iterator<DocumentValue>;
}

/** A decoded object: its stored members and nothing inherited. */
export interface DocumentObjectView {
  readonly [name: string]: DocumentValue | undefined;
}

/** A string field: a plain text, or a lazy text of a received message. */
export type DocumentTextField = string | { decodeIntoCache(): string };

/** The text of a string field; a received one is decoded once and cached in its view. */
export function documentText(field: DocumentTextField): string {
  return typeof field === "string" ? field : field.decodeIntoCache();
}

const MIN_EXACT_INTEGER = -MAX_EXACT_INTEGER;
const MAX_EXACT_NUMBER = Number(MAX_EXACT_INTEGER);

type MutableNode = { -readonly [K in keyof Node]: Node[K] };

/** Writes a value as a document: preorder nodes, one per value, each before its children. */
export function encodeDocument(value: unknown): Document {
  const nodes: MutableNode[] = [];
  const path = new Set<object>();

  const visit = (item: unknown, key: string, depth: number): void => {
    if (nodes.length >= MAX_DOCUMENT_NODES || depth > MAX_DOCUMENT_DEPTH) throw documentError("limits");
    const node: MutableNode = {
      signed: 0n,
      unsigned: 0n,
      number: 0,
      key,
      text: "",
      kind: DocumentKind.null,
      end: 0,
      length: 0,
      reserved: 0,
    };
    nodes.push(node);
    switch (typeof item) {
      case "undefined":
        break;
      case "boolean":
        node.kind = DocumentKind.boolean;
        node.unsigned = item ? 1n : 0n;
        break;
      case "bigint":
        if (item < MIN_SIGNED_64 || item > MAX_UNSIGNED_64) throw documentError("integerRange");
        if (item < 0n) {
          node.kind = DocumentKind.signed;
          node.signed = item;
        } else {
          node.kind = DocumentKind.unsigned;
          node.unsigned = item;
        }
        break;
      case "number":
        if (!Number.isFinite(item)) throw documentError("notFinite");
        if (Number.isInteger(item) && Math.abs(item) <= MAX_EXACT_NUMBER) {
          node.kind = DocumentKind.signed;
          node.signed = BigInt(item);
        } else {
          node.kind = DocumentKind.number;
          node.number = item;
        }
        break;
      case "string":
        node.kind = DocumentKind.string;
        node.text = item;
        break;
      case "object":
        if (item === null) break;
        if (path.has(item)) throw documentError("cyclic");
        path.add(item);
        if (Array.isArray(item)) {
          const elements = item as readonly unknown[];
          node.kind = DocumentKind.array;
          node.length = elements.length;
          for (let i = 0; i < elements.length; i++) visit(elements[i], "", depth + 1);
        } else {
          const prototype: unknown = Object.getPrototypeOf(item);
          if (prototype !== Object.prototype && prototype !== null) throw documentError("unsupported");
          node.kind = DocumentKind.object;
          const members = item as Readonly<Record<string, unknown>>;
          for (const name of Object.keys(members)) {
            const member = members[name];
            if (member === undefined) continue;
            node.length += 1;
            visit(member, name, depth + 1);
          }
        }
        path.delete(item);
        break;
      default:
        throw documentError("unsupported");
    }
    node.end = nodes.length;
  };

  visit(value, "", 0);
  return { nodes };
}

/** What decoding accepts: a received document, or nodes built in memory. */
export type DocumentSource = DocumentView | Document | { readonly nodes: readonly NodeView[] };

type AnyNode = Node | NodeView;

interface NodeAccess {
  readonly count: number;
  at(index: number): AnyNode;
  /** Reads node `index` into a scratch node where the source can, for walks that read a few fields. */
  peek(index: number): AnyNode;
}

function nodeAccess(nodes: DocumentSource["nodes"]): NodeAccess {
  if (Array.isArray(nodes)) {
    const list = nodes as readonly AnyNode[];
    const at = (index: number): AnyNode => list[index] as AnyNode;
    return { count: list.length, at, peek: at };
  }
  const sequence = nodes as SequenceView<NodeView>;
  const count = sequence.length;
  let scratch: NodeView | undefined;
  return {
    count,
    at: (index) => sequence.get(index),
    peek(index) {
      scratch = scratch === undefined ? sequence.get(index) : sequence.getInto(index, scratch);
      return scratch;
    },
  };
}

function readOnly(): never {
  throw documentError("readOnly");
}

const readOnlyTraps = {
  set: readOnly,
  defineProperty: readOnly,
  deleteProperty: readOnly,
  setPrototypeOf: readOnly,
  preventExtensions: readOnly,
} as const;

/** Where a container view's members are: its reader, their node indices and names, and its depth. */
interface ViewSpan {
  readonly reader: DocumentReader;
  readonly at: readonly number[];
  /** The member names of an object; undefined for an array. */
  readonly names: readonly string[] | undefined;
  readonly depth: number;
}

// Copies read a view's members straight from its nodes, without going through its traps.
const viewSpans = new WeakMap<object, ViewSpan>();

/** Sets a record's own member: assigning one named "__proto__" would set the record's prototype instead. */
export function setMember(record: Record<string, unknown>, name: string, value: unknown): void {
  if (name === "__proto__") {
    Object.defineProperty(record, name, { value, writable: true, enumerable: true, configurable: true });
  } else record[name] = value;
}

/** Resolves the nodes of one decoded document, each container once. */
class DocumentReader {
  readonly #nodes: NodeAccess;
  readonly #resolved = new Map<number, DocumentValue>();

  constructor(nodes: NodeAccess) {
    this.#nodes = nodes;
  }

  resolve(index: number, depth: number): DocumentValue {
    const cached = this.#resolved.get(index);
    if (cached !== undefined) return cached;
    const node = this.#nodes.at(index);
    checkDocumentNode(node, index, this.#nodes.count, depth);
    const value = this.#value(node, index, depth);
    this.#resolved.set(index, value);
    return value;
  }

  /**
   * A plain copy of the value at `index`: the checks `resolve` makes, in the same order, with arrays and
   * objects made as plain ones instead of views. Nodes are read through the scratch node.
   */
  copy(index: number, depth: number): unknown {
    const node = this.#nodes.peek(index);
    checkDocumentNode(node, index, this.#nodes.count, depth);
    const kind = node.kind;
    if (kind !== DocumentKind.array && kind !== DocumentKind.object) return this.#value(node, index, depth);
    const named = kind === DocumentKind.object;
    const children = this.#children(index, node.end, node.length, named);
    return this.copyMembers(children.at, named ? children.names : undefined, depth);
  }

  /** Plain copies of the members at `at` of a container at `depth`: an object when they have names. */
  copyMembers(at: readonly number[], names: readonly string[] | undefined, depth: number): unknown {
    const count = at.length;
    if (names === undefined) {
      const list = new Array<unknown>(count);
      for (let i = 0; i < count; i++) list[i] = this.copy(at[i] as number, depth + 1);
      return list;
    }
    const record: Record<string, unknown> = {};
    for (let i = 0; i < count; i++) {
      setMember(record, names[i] as string, this.copy(at[i] as number, depth + 1));
    }
    return record;
  }

  #value(node: AnyNode, index: number, depth: number): DocumentValue {
    switch (node.kind) {
      case DocumentKind.null:
        return null;
      case DocumentKind.boolean:
        return node.unsigned !== 0n;
      case DocumentKind.signed: {
        const value = node.signed;
        return value >= MIN_EXACT_INTEGER && value <= MAX_EXACT_INTEGER ? Number(value) : value;
      }
      case DocumentKind.unsigned: {
        const value = node.unsigned;
        return value <= MAX_EXACT_INTEGER ? Number(value) : value;
      }
      case DocumentKind.number:
        return node.number;
      case DocumentKind.string:
        return documentText(node.text);
      case DocumentKind.array:
        return this.#arrayView(this.#children(index, node.end, node.length, false), depth);
      default:
        return this.#objectView(this.#children(index, node.end, node.length, true), depth);
    }
  }

  /** The children's node indices (and, for objects, their names) of the container at `index`. */
  #children(index: number, end: number, declared: number, named: boolean): { at: number[]; names: string[] } {
    const at: number[] = [];
    const names: string[] = [];
    let distinct = true;
    const seen = named ? new Set<string>() : undefined;
    for (let f = index + 1; f < end;) {
      const child = this.#nodes.peek(f);
      const childEnd = child.end;
      checkDocumentChild(childEnd, f, end);
      if (seen !== undefined) {
        const name = documentText(child.key);
        if (seen.has(name)) distinct = false;
        seen.add(name);
        names.push(name);
      }
      at.push(f);
      f = childEnd;
    }
    checkDocumentChildren(at.length, declared, distinct);
    return { at, names };
  }

  #arrayView(children: { at: number[] }, depth: number): DocumentArrayView {
    const at = children.at;
    const length = at.length;
    const target = Object.setPrototypeOf(new Array<unknown>(length), null) as unknown[];
    Object.defineProperty(target, "length", { writable: false });
    let keys: string[] | undefined;
    const ownKeys = (): string[] => {
      if (keys === undefined) {
        keys = new Array<string>(length + 1);
        for (let i = 0; i < length; i++) keys[i] = String(i);
        keys[length] = "length";
      }
      return keys;
    };
    const indexOf = (key: string | symbol): number => {
      if (typeof key !== "string") return -1;
      const i = Number(key);
      return Number.isInteger(i) && i >= 0 && i < length && String(i) === key ? i : -1;
    };
    const read = (i: number): DocumentValue => this.resolve(at[i] as number, depth + 1);
    const iterate = function* (): Generator<DocumentValue> {
      for (let i = 0; i < length; i++) yield read(i);
    };
    const view = new Proxy(target, {
      ...readOnlyTraps,
      get(_target, key) {
        if (key === "length") return length;
        if (key === Symbol.iterator) return iterate;
        const i = indexOf(key);
        return i < 0 ? undefined : read(i);
      },
      has: (_target, key) => key === "length" || indexOf(key) >= 0,
      ownKeys,
      getOwnPropertyDescriptor(_target, key) {
        if (key === "length") return Reflect.getOwnPropertyDescriptor(target, "length");
        const i = indexOf(key);
        if (i < 0) return undefined;
        return { get: () => read(i), set: undefined, enumerable: true, configurable: true };
      },
    }) as unknown as DocumentArrayView;
    viewSpans.set(view, { reader: this, at, names: undefined, depth });
    return view;
  }

  #objectView(children: { at: number[]; names: string[] }, depth: number): DocumentObjectView {
    const members = new Map<string, number>();
    children.names.forEach((name, i) => members.set(name, children.at[i] as number));
    const keys = children.names;
    const read = (name: string | symbol): DocumentValue | undefined => {
      if (typeof name !== "string") return undefined;
      const at = members.get(name);
      return at === undefined ? undefined : this.resolve(at, depth + 1);
    };
    const view = new Proxy(Object.create(null) as object, {
      ...readOnlyTraps,
      get: (_target, key) => read(key),
      has: (_target, key) => typeof key === "string" && members.has(key),
      ownKeys: () => keys,
      getOwnPropertyDescriptor(_target, key) {
        if (typeof key !== "string" || !members.has(key)) return undefined;
        return { get: () => read(key), set: undefined, enumerable: true, configurable: true };
      },
    }) as DocumentObjectView;
    viewSpans.set(view, { reader: this, at: children.at, names: keys, depth });
    return view;
  }
}

/**
 * The root value of a received document. Only the size and the root's span are checked here; every
 * other node is checked when it is first read, so a malformed member fails where it is read.
 */
export function decodeDocument(document: DocumentSource): DocumentValue {
  const nodes = nodeAccess(document.nodes);
  checkDocumentSize(nodes.count, nodes.count === 0 ? undefined : nodes.at(0).end);
  return new DocumentReader(nodes).resolve(0, 0);
}

/** Whether `value` is an array or object view of a decoded document. */
export function isDocumentView(value: unknown): boolean {
  return typeof value === "object" && value !== null && viewSpans.has(value);
}

/**
 * A plain deep copy of a decoded value: arrays and objects of plain values, each member checked as it
 * is copied, as reading the view whole would. Other values come back as they are.
 */
export function copyDocumentValue(value: unknown): unknown {
  const span = typeof value === "object" && value !== null ? viewSpans.get(value) : undefined;
  return span === undefined ? value : span.reader.copyMembers(span.at, span.names, span.depth);
}
