export type FormPathSegment = string | number;

/** "righe.#0.qta", or the same as segments: ["righe", 0, "qta"]. */
export type FormFieldPath = string | readonly FormPathSegment[];

// The largest array index JavaScript allows (2^32 - 2).
const MAX_ARRAY_INDEX = 4294967294;
const INDEX_SEGMENT = /^#\d+$/;

/** Splits a path into its segments; an index segment becomes a number. */
export function parseFormPath(path: FormFieldPath): FormPathSegment[] {
  let segments: FormPathSegment[];
  if (typeof path === "string") {
    segments = path.split(".").map((segment) => {
      if (!segment.startsWith("#")) return segment;
      if (!INDEX_SEGMENT.test(segment)) throw new TypeError("Invalid form array index");
      return Number(segment.slice(1));
    });
  } else {
    if (path.length === 0) throw new TypeError("A form path cannot be empty");
    segments = [...path];
  }
  for (const segment of segments)
    if (
      typeof segment === "number" &&
      !(Number.isInteger(segment) && segment >= 0 && segment <= MAX_ARRAY_INDEX)
    )
      throw new RangeError("Invalid form array index");
  return segments;
}

/** The registry key of a path: the JSON text of its segments as strings. */
export function formPathKey(segments: readonly FormPathSegment[]): string {
  return JSON.stringify(segments.map(String));
}

/** The value's own property, or undefined when the value holds no such property. */
export function ownProperty(value: unknown, segment: FormPathSegment): unknown {
  if (value === null || typeof value !== "object") return undefined;
  return Object.hasOwn(value, segment) ? (value as Record<FormPathSegment, unknown>)[segment] : undefined;
}

/** The value at a path, following own properties only. */
export function readFormPath(value: unknown, segments: readonly FormPathSegment[]): unknown {
  return segments.reduce<unknown>((at, segment) => ownProperty(at, segment), value);
}

/** Sets an own property, also for names such as "__proto__". */
export function defineOwn(target: object, segment: FormPathSegment, value: unknown): void {
  Object.defineProperty(target, segment, { value, writable: true, enumerable: true, configurable: true });
}

/** Stores a value at a path, creating missing or null containers on the way. */
export function writeFormPath(root: object, segments: readonly FormPathSegment[], value: unknown): void {
  let target = root;
  for (let at = 0; at < segments.length - 1; at++) {
    const segment = segments[at] as FormPathSegment;
    let child = ownProperty(target, segment);
    if (child === undefined || child === null) {
      child = typeof segments[at + 1] === "number" ? [] : Object.create(null);
      defineOwn(target, segment, child);
    }
    if (typeof child !== "object" || child === null)
      throw new TypeError(
        `Cannot write the form field ${formPathKey(segments)} into a value that is not a container`,
      );
    target = child;
  }
  defineOwn(target, segments.at(-1) as FormPathSegment, value);
}
