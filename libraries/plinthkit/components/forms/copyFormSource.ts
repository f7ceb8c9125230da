import { defineOwn } from "./form-path";

const isBlob = (value: object): boolean => typeof Blob !== "undefined" && value instanceof Blob;

/**
 * A deep copy of a source made of plain data: primitives and null stay, byte arrays and dates are
 * copied, blobs are kept, arrays and plain objects are copied (objects without prototype).
 */
export function copyFormSource(value: unknown): unknown {
  if (value === null || (typeof value !== "object" && typeof value !== "function")) return value;
  if (value instanceof Uint8Array) return value.slice();
  if (value instanceof Date) return new Date(value.getTime());
  if (isBlob(value)) return value;
  if (Array.isArray(value)) return value.map(copyFormSource);
  const prototype: unknown = Object.getPrototypeOf(value);
  if (typeof value === "function" || (prototype !== Object.prototype && prototype !== null))
    throw new TypeError("Non-plain form sources require an explicit createOutput adapter");
  const copy: object = Object.create(null);
  for (const key of Object.keys(value))
    defineOwn(copy, key, copyFormSource((value as Record<string, unknown>)[key]));
  return copy;
}
