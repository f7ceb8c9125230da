/** A UTF-8 text view of a decoded record. */
export interface Utf8TextView {
  decode(): string;
  decodeIntoCache(): string;
}

export function isUtf8TextView(value: unknown): value is Utf8TextView {
  if (value === null || typeof value !== "object") return false;
  const view = value as Partial<Record<keyof Utf8TextView, unknown>>;
  return typeof view.decode === "function" && typeof view.decodeIntoCache === "function";
}

function hasAsString(value: unknown): value is { asString(): string } {
  return (
    value !== null &&
    typeof value === "object" &&
    typeof (value as { asString?: unknown }).asString === "function"
  );
}

/** A string, a pooled-string view or a text view as a string. */
export function toText(value: string | { asString(): string } | Utf8TextView): string {
  if (typeof value === "string") return value;
  if (hasAsString(value)) return value.asString();
  return value.decodeIntoCache();
}

/** Like `toText`, with "" for null and undefined and the string conversion of anything else. */
export function toDisplayText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string" || hasAsString(value) || isUtf8TextView(value)) return toText(value);
  return String(value);
}
