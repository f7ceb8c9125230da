/**
 * The data functions of declarative views and schema forms: paths, conditions, immutable updates, the
 * JSON writer, operation rights, and the schema helpers the form editor is built on.
 *
 * Values here are JSON-like: they may be plain values or read-only views of received agent documents,
 * and they may carry 64-bit integers as bigints, which `JSON.stringify` refuses.
 */

import { copyDocumentValue, isDocumentView, setMember } from "../tavix/runtime-document";

export type JsonRecord = Record<string, unknown>;
export type PathSegment = string | number;

/** A JSON schema as the forms read it: any object; every keyword is optional. */
export type Schema = Readonly<Record<string, unknown>>;

/** A condition of a layout node or a form property. */
export interface Condition {
  readonly source?: string;
  readonly path?: readonly PathSegment[] | string;
  readonly in?: readonly unknown[];
  readonly exists?: boolean;
  readonly notEquals?: unknown;
  readonly equals?: unknown;
}

const FORBIDDEN_SEGMENTS: ReadonlySet<string> = new Set(["__proto__", "prototype", "constructor"]);
export const SCHEMA_DEPTH_LIMIT = 16;

export const isObject = (value: unknown): value is JsonRecord =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const hasOwn = (value: object, key: string): boolean => Object.prototype.hasOwnProperty.call(value, key);

/** The value when it is a non-array object, else an empty object. */
export function asRecord(value: unknown): JsonRecord {
  return isObject(value) ? value : {};
}

/** A list of segments as given, or a JSON-pointer text split on "/" with its escapes read. */
export function pathSegments(path: readonly PathSegment[] | string | undefined | null): PathSegment[] {
  if (path === undefined || path === null) return [];
  if (Array.isArray(path)) return [...(path as readonly PathSegment[])];
  if (typeof path !== "string") return [];
  return path
    .split("/")
    .filter((segment) => segment !== "")
    .map((segment) => segment.replace(/~1/g, "/").replace(/~0/g, "~"));
}

/** The value at `path`, member by member; nothing through a non-object or a prototype segment. */
export function readPath(value: unknown, path: readonly PathSegment[] | string | undefined | null): unknown {
  let current = value;
  for (const segment of pathSegments(path)) {
    const key = String(segment);
    if (FORBIDDEN_SEGMENTS.has(key)) return undefined;
    if (typeof current !== "object" || current === null) return undefined;
    if (Array.isArray(current) && !/^\d+$/.test(key)) return undefined;
    if (!Array.isArray(current) && !hasOwn(current, key)) return undefined;
    current = (current as JsonRecord)[key];
  }
  return current;
}

/**
 * JSON text with no spacing (or `indent` spaces), like `JSON.stringify`, except that big integers are
 * written as their digits instead of failing. Answers undefined for a value JSON has no text for.
 */
export function writeJson(value: unknown, indent = 0): string | undefined {
  const ancestors = new Set<object>();
  const pad = (level: number): string => (indent > 0 ? `\n${" ".repeat(indent * level)}` : "");
  const write = (item: unknown, level: number): string | undefined => {
    if (
      item !== null &&
      typeof item === "object" &&
      typeof (item as { toJSON?: unknown }).toJSON === "function"
    )
      item = (item as { toJSON(): unknown }).toJSON();
    switch (typeof item) {
      case "bigint":
        return item.toString();
      case "number":
        return Number.isFinite(item) ? JSON.stringify(item) : "null";
      case "string":
      case "boolean":
        return JSON.stringify(item);
      case "object": {
        if (item === null) return "null";
        if (ancestors.has(item)) throw new TypeError("Converting circular structure to JSON");
        ancestors.add(item);
        try {
          const inner = pad(level + 1);
          if (Array.isArray(item)) {
            if (item.length === 0) return "[]";
            const parts: string[] = [];
            for (let index = 0; index < item.length; index++)
              parts.push(write((item as unknown[])[index], level + 1) ?? "null");
            return `[${inner}${parts.join(`,${inner}`)}${pad(level)}]`;
          }
          const parts: string[] = [];
          for (const key of Object.keys(item)) {
            const text = write((item as JsonRecord)[key], level + 1);
            if (text !== undefined) parts.push(`${JSON.stringify(key)}:${indent > 0 ? " " : ""}${text}`);
          }
          if (parts.length === 0) return "{}";
          return `{${inner}${parts.join(`,${inner}`)}${pad(level)}}`;
        } finally {
          ancestors.delete(item);
        }
      }
      default:
        return undefined;
    }
  };
  return write(value, 0);
}

/** Equality of JSON texts; two values without a JSON text are equal. */
export function jsonEquals(a: unknown, b: unknown): boolean {
  return writeJson(a) === writeJson(b);
}

/** Whether a condition holds on `data`; no condition always holds. */
export function matchesCondition(condition: Condition | null | undefined, data: unknown): boolean {
  if (!isObject(condition)) return true;
  const value = readPath(data, condition.path as Condition["path"]);
  if (Array.isArray(condition.in)) return condition.in.some((candidate) => jsonEquals(candidate, value));
  if (typeof condition.exists === "boolean")
    return (value !== null && value !== undefined) === condition.exists;
  if (hasOwn(condition, "notEquals")) return !jsonEquals(value, condition.notEquals);
  if (hasOwn(condition, "equals")) return jsonEquals(value, condition.equals);
  return true;
}

/** An immutable update of the value at `segments`. */
export function setAtPath(value: unknown, segments: readonly PathSegment[], newValue: unknown): unknown {
  if (segments.length === 0) return newValue;
  const [head, ...rest] = segments as [PathSegment, ...PathSegment[]];
  if (Array.isArray(value)) {
    const index = typeof head === "number" ? head : /^\d+$/.test(head) ? Number(head) : NaN;
    if (!Number.isInteger(index) || index < 0 || index > value.length) return value;
    const copy = [...(value as unknown[])];
    copy[index] = setAtPath(copy[index], rest, newValue);
    return copy;
  }
  const key = String(head);
  if (FORBIDDEN_SEGMENTS.has(key)) return value;
  const copy: JsonRecord = { ...asRecord(value) };
  copy[key] = setAtPath(copy[key], rest, newValue);
  return copy;
}

/** A shallow copy of a record without one member. */
export function withoutMember(record: JsonRecord, key: string): JsonRecord {
  const copy: JsonRecord = {};
  for (const name of Object.keys(record)) if (name !== key) setMember(copy, name, record[name]);
  return copy;
}

/** A deep copy of arrays and plain objects (document views become plain values). */
export function cloneValue<T>(value: T): T {
  // A document view is copied from its nodes: the same values and checks, without a trap per member.
  if (isDocumentView(value)) return copyDocumentValue(value) as T;
  if (Array.isArray(value)) {
    // Decoded document arrays have indexes and a length but no array methods.
    const list = value as readonly unknown[];
    const copy: unknown[] = [];
    for (let index = 0; index < list.length; index++) copy.push(cloneValue(list[index]));
    return copy as T;
  }
  if (isObject(value)) {
    const prototype = Object.getPrototypeOf(value) as unknown;
    const plain = prototype === null || prototype === Object.prototype;
    if (!plain) return value;
    const copy: JsonRecord = {};
    for (const key of Object.keys(value)) setMember(copy, key, cloneValue(value[key]));
    return copy as T;
  }
  return value;
}

const ALIAS = /^[A-Za-z0-9_-]{1,128}$/;
/** A collection key or resource alias: letters, digits, "_" and "-", 1 to 128 characters. */
export function isValidAlias(text: unknown): text is string {
  return typeof text === "string" && ALIAS.test(text);
}

/** The permission flags an operation's access is checked against. */
export type PermissionFlags = Readonly<Record<string, boolean>>;

/** Whether a user with `flags` may run an operation declared with `access`. */
export function canInvokeOperation(flags: PermissionFlags, access: unknown, agentScope = false): boolean {
  if (access === undefined || access === null || access === "discover") return true;
  if (typeof access !== "string") return false;
  const flag =
    access === "configure"
      ? agentScope
        ? "CONFIGURATION_MANAGE"
        : "PLUGIN_CONFIGURATION_MANAGE"
      : /^[a-z]+$/.test(access)
        ? `PROTOCOL_${access.toUpperCase()}`
        : null;
  return flag !== null && hasOwn(flags, flag) && flags[flag] === true;
}

// ---------------------------------------------------------------------------------------------------
// Schemas

const schemaOf = (value: unknown): Schema => (isObject(value) ? value : {});

function mergeSchemas(base: Schema, extra: Schema): Schema {
  const merged: JsonRecord = { ...base, ...extra };
  if (isObject(base.properties) || isObject(extra.properties))
    merged.properties = { ...asRecord(base.properties), ...asRecord(extra.properties) };
  if (Array.isArray(base.required) || Array.isArray(extra.required))
    merged.required = [
      ...(Array.isArray(base.required) ? base.required : []),
      ...(Array.isArray(extra.required) ? extra.required : []),
    ];
  return merged;
}

/** The schema with its local `$ref` and its `allOf` parts merged in; {} beyond the depth limit. */
export function resolveSchema(schema: unknown, root: unknown = schema, depth = 0): Schema {
  if (depth > SCHEMA_DEPTH_LIMIT) return {};
  let current = schemaOf(schema);
  const ref = current.$ref;
  if (typeof ref === "string" && ref.startsWith("#/")) {
    const target = readPath(root, ref.slice(1));
    const { $ref: _ref, ...own } = current;
    void _ref;
    current = isObject(target) ? { ...resolveSchema(target, root, depth + 1), ...own } : own;
  }
  if (Array.isArray(current.allOf)) {
    const { allOf, ...rest } = current;
    let merged: Schema = rest;
    for (const part of allOf as unknown[])
      merged = mergeSchemas(merged, resolveSchema(part, root, depth + 1));
    current = merged;
  }
  return current;
}

/** Whether a schema describes an object: type "object", or properties, or additional properties. */
export function isObjectLike(schema: Schema): boolean {
  return schema.type === "object" || isObject(schema.properties) || schema.additionalProperties !== undefined;
}

export const requiredNames = (schema: Schema): readonly string[] =>
  Array.isArray(schema.required) ? (schema.required as unknown[]).filter((n) => typeof n === "string") : [];

/** The value a new field of this schema starts with. */
export function defaultValueOf(schema: unknown, root: unknown = schema, depth = 0): unknown {
  if (depth > SCHEMA_DEPTH_LIMIT) return null;
  const resolved = resolveSchema(schema, root, depth);
  if (hasOwn(resolved, "default")) return cloneValue(resolved.default);
  if (hasOwn(resolved, "const")) return cloneValue(resolved.const);
  if (Array.isArray(resolved.type)) {
    const types = resolved.type as unknown[];
    if (types.includes("null")) return null;
    return defaultValueOf({ ...resolved, type: types[0] }, root, depth + 1);
  }
  const alternatives = Array.isArray(resolved.oneOf) ? resolved.oneOf : resolved.anyOf;
  if (Array.isArray(alternatives) && alternatives.length > 0)
    return defaultValueOf(alternatives[0], root, depth + 1);
  if (isObjectLike(resolved)) {
    const result: JsonRecord = {};
    const required = requiredNames(resolved);
    for (const [key, property] of Object.entries(asRecord(resolved.properties))) {
      if (FORBIDDEN_SEGMENTS.has(key)) continue;
      const resolvedProperty = resolveSchema(property, root, depth + 1);
      if (required.includes(key) || hasOwn(resolvedProperty, "default"))
        result[key] = defaultValueOf(property, root, depth + 1);
    }
    return result;
  }
  if (resolved.type === "array") {
    const count = Math.min(128, Math.max(0, Math.trunc(Number(resolved.minItems) || 0)));
    return Array.from({ length: count }, () => defaultValueOf(resolved.items, root, depth + 1));
  }
  if (Array.isArray(resolved.enum) && resolved.enum.length > 0) return cloneValue(resolved.enum[0]);
  if (resolved.type === "boolean") return false;
  if (resolved.type === "number" || resolved.type === "integer")
    return typeof resolved.minimum === "number" ? resolved.minimum : 0;
  return "";
}

/** The label of a property: its title, else its key in words. */
export function fieldLabel(key: string, schema: unknown): string {
  const title = schemaOf(schema).title;
  if (typeof title === "string" && title !== "") return title;
  const words = key.replace(/([a-z])([A-Z])/g, "$1 $2").replace(/_/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const SCALAR_TYPES: ReadonlySet<unknown> = new Set(["string", "number", "integer", "boolean"]);

/** Whether a schema leaves the user anything to edit. */
export function hasEditableSettings(
  schema: unknown,
  ui: unknown,
  root: unknown = schema,
  depth = 0,
): boolean {
  if (!isObject(schema) || depth > SCHEMA_DEPTH_LIMIT || asRecord(ui).hidden === true) return false;
  const resolved = resolveSchema(schema, root, depth);
  const alternatives = Array.isArray(resolved.oneOf) ? resolved.oneOf : resolved.anyOf;
  if (Array.isArray(alternatives))
    return alternatives.some((alternative) => hasEditableSettings(alternative, ui, root, depth + 1));
  if (hasOwn(resolved, "const") || resolved.type === "null") return false;
  if (isObjectLike(resolved)) {
    if (isObject(resolved.additionalProperties) && resolved.maxProperties !== 0) return true;
    const uiRecord = asRecord(ui);
    return Object.entries(asRecord(resolved.properties)).some(([key, property]) =>
      hasEditableSettings(property, uiRecord[key], root, depth + 1),
    );
  }
  if (resolved.type === "array") return resolved.maxItems !== 0;
  if (Array.isArray(resolved.enum)) return true;
  if (SCALAR_TYPES.has(resolved.type)) return true;
  return Array.isArray(resolved.type) && (resolved.type as unknown[]).some((type) => type !== "null");
}

// ---------------------------------------------------------------------------------------------------
// Console selections into collections

/** An item of a console selection: its `selection` payload, its label and extra ui options. */
export interface SelectionItem {
  readonly selection?: unknown;
  readonly label?: unknown;
  readonly selectionUi?: unknown;
}

const hasSelection = (item: unknown): boolean =>
  isObject(item) &&
  (item as SelectionItem).selection !== undefined &&
  (item as SelectionItem).selection !== null;

const KEY_LENGTH = 112;

/** A collection key made from a label: folded, outside characters joined into "_", at most 112 long. */
export function keyFromLabel(label: unknown): string {
  const text = typeof label === "string" ? label : "";
  const key = text
    .normalize("NFKD")
    .replace(/[^A-Za-z0-9_-]+/g, "_")
    .slice(0, KEY_LENGTH);
  return key === "" ? "item" : key;
}

/** Keys for the items' labels that are not in `used` nor repeat each other ("_2", "_3", ...). */
export function makeSelectionKeys(labels: readonly unknown[], used: Iterable<string>): string[] {
  const taken = new Set(used);
  return labels.map((label) => {
    const base = keyFromLabel(label);
    let key = base;
    for (let n = 2; taken.has(key) || FORBIDDEN_SEGMENTS.has(key); n++) key = `${base}_${n}`;
    taken.add(key);
    return key;
  });
}

/** The rows an array table appends for a console selection, or null when it refuses the selection. */
export function arrayTableSelection(
  items: readonly unknown[],
  rowCount: number,
  maxItems: unknown,
): unknown[] | null {
  if (items.length === 0 || !items.every(hasSelection)) return null;
  if (typeof maxItems === "number" && rowCount + items.length > maxItems) return null;
  return items.map((item) => cloneValue((item as SelectionItem).selection));
}

/** What a keyed collection does with a console selection. */
export type CollectionSelectionPlan =
  | { readonly kind: "ignore" }
  | { readonly kind: "append"; readonly values: unknown[] }
  | { readonly kind: "add"; readonly entries: [key: string, value: unknown][] }
  | { readonly kind: "dialog"; readonly key: string; readonly value: unknown; readonly ui: unknown };

export interface CollectionSelectionContext {
  readonly readonly: boolean;
  readonly isArray: boolean;
  readonly resourceKeys: boolean;
  /** Remaining capacity; undefined for none. */
  readonly capacity: number | undefined;
  /** Keys already used by the map. */
  readonly usedKeys: readonly string[];
}

/** The keyed collection's rules for a selection: refused, appended, added under made keys, or one dialog. */
export function collectionSelection(
  items: readonly unknown[],
  context: CollectionSelectionContext,
): CollectionSelectionPlan {
  if (context.readonly || items.length === 0 || !items.every(hasSelection)) return { kind: "ignore" };
  if (context.capacity !== undefined && items.length > context.capacity) return { kind: "ignore" };
  const keys = makeSelectionKeys(
    items.map((item) => (item as SelectionItem).label),
    context.isArray ? [] : context.usedKeys,
  );
  if (items.length === 1) {
    const item = items[0] as SelectionItem;
    return {
      kind: "dialog",
      key: keys[0] ?? "item",
      value: cloneValue(item.selection),
      ui: item.selectionUi,
    };
  }
  if (context.resourceKeys) return { kind: "ignore" };
  const values = items.map((item) => cloneValue((item as SelectionItem).selection));
  if (context.isArray) return { kind: "append", values };
  return { kind: "add", entries: values.map((value, index) => [keys[index] ?? "item", value]) };
}

/** The remaining capacity of a keyed collection; undefined when unlimited. */
export function collectionCapacity(
  schema: Schema,
  isArray: boolean,
  entryCount: number,
  resourceKeys: boolean,
): number | undefined {
  if (resourceKeys) return 1;
  const limit = isArray ? schema.maxItems : schema.maxProperties;
  return typeof limit === "number" ? Math.max(0, limit - entryCount) : undefined;
}
