/**
 * A query key: null, undefined, strings, booleans, big integers, numbers, arrays, dates, byte views,
 * array buffers and plain objects of these.
 */
export type QueryKey = unknown;

function hex(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte.toString(16).padStart(2, "0");
  return text;
}

function numberText(value: number): string {
  return Object.is(value, -0) ? "-0" : String(value);
}

function className(value: object): string {
  const name = (value as { constructor?: { name?: unknown } }).constructor?.name;
  return typeof name === "string" && name !== "" ? name : "object";
}

function appendObject(value: object, out: string[], path: Set<object>): void {
  if (Array.isArray(value)) {
    out.push(`a${value.length}[`);
    for (let index = 0; index < value.length; index += 1) {
      if (index in value) appendKey(value[index], out, path);
      else out.push("h;");
    }
    out.push("]");
    return;
  }
  if (value instanceof Date) {
    const time = value.getTime();
    if (Number.isNaN(time)) throw new TypeError("Invalid Date in query key");
    out.push(`d${time};`);
    return;
  }
  if (ArrayBuffer.isView(value)) {
    const bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    out.push(`v${className(value)}:${value.byteLength}:${hex(bytes)};`);
    return;
  }
  if (value instanceof ArrayBuffer) {
    out.push(`r${value.byteLength}:${hex(new Uint8Array(value))};`);
    return;
  }
  const prototype: unknown = Object.getPrototypeOf(value);
  if (prototype !== Object.prototype && prototype !== null) {
    throw new TypeError(`Unsupported ${className(value)} in query key`);
  }
  if (
    Object.getOwnPropertySymbols(value).some((symbol) =>
      Object.prototype.propertyIsEnumerable.call(value, symbol),
    )
  ) {
    throw new TypeError("Enumerable symbol properties are not supported in query keys");
  }
  const record = value as Record<string, unknown>;
  const keys = Object.keys(record).sort();
  out.push(`o${keys.length}{`);
  for (const key of keys) {
    out.push(`p${key.length}:${key};`);
    appendKey(record[key], out, path);
  }
  out.push("}");
}

function appendKey(value: unknown, out: string[], path: Set<object>): void {
  switch (typeof value) {
    case "undefined":
      out.push("u;");
      return;
    case "string":
      out.push(`s${value.length}:${value};`);
      return;
    case "boolean":
      out.push(value ? "b1;" : "b0;");
      return;
    case "bigint":
      out.push(`i${value};`);
      return;
    case "number":
      out.push(`n${numberText(value)};`);
      return;
    case "function":
      throw new TypeError("Unsupported function in query key");
    case "symbol":
      throw new TypeError("Unsupported symbol in query key");
    default:
      break;
  }
  if (value === null || typeof value !== "object") {
    out.push("l;");
    return;
  }
  // Only the objects on the current path count: a shared sub-object may appear twice.
  if (path.has(value)) throw new TypeError("Cyclic query keys are not supported");
  path.add(value);
  try {
    appendObject(value, out, path);
  } finally {
    path.delete(value);
  }
}

/** The text that identifies a query key; keys with equal texts are one query. */
export function hashQueryKey(key: QueryKey): string {
  const out: string[] = [];
  appendKey(key, out, new Set());
  return out.join("");
}
