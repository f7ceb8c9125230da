import { preparedWriterOf, type PreparedWriter, type PreparingWriter } from "./codec";
import { TavixError, TavixRangeError } from "./errors";

/** A request carries at most this many arguments. */
export const MAX_ARGUMENTS = 17;
/** Every argument starts at a multiple of this, so it stays 16-aligned in the frame buffer. */
export const ARGUMENT_ALIGNMENT = 16;
const OFFSET_BYTES = 4;

export function alignUp(value: number, alignment: number): number {
  return Math.ceil(value / alignment) * alignment;
}

/** Size of the offset table of `count` arguments. */
export function argumentTableBytes(count: number): number {
  return alignUp(OFFSET_BYTES * count, ARGUMENT_ALIGNMENT);
}

/** Measures and writes an argument list into one request body. */
export interface ArgumentCodec<TArgs extends readonly unknown[] = readonly unknown[]> {
  readonly count: number;
  serializedSize(list: TArgs): number;
  serializeInto(list: TArgs, target: Uint8Array, offset?: number): number;
  serializedSizeArgs(...args: TArgs): number;
  serializeIntoArgs(target: Uint8Array, offset: number, expectedSize: number, ...args: TArgs): number;
  parse(bytes: Uint8Array): never;
}

type SizeArgs = (...args: unknown[]) => number;
type WriteArgs = (target: Uint8Array, offset: number, expectedSize: number, ...args: unknown[]) => number;
interface ArgumentHelpers {
  readonly writers: readonly PreparedWriter<unknown>[];
  align(value: number): number;
  checkDestination(target: Uint8Array, offset: number, expectedSize: number): DataView;
  pad(target: Uint8Array, offset: number, position: number): number;
  changed(): never;
}
type Specialised = (helpers: ArgumentHelpers) => { size: SizeArgs; write: WriteArgs };

const specialisedByCount = new Map<number, Specialised>();

/** Emits straight-line code for one argument count; built once per count and shared by every codec. */
function specialise(count: number): Specialised {
  const known = specialisedByCount.get(count);
  if (known) return known;
  const names = Array.from({ length: count }, (_, i) => `a${i}`);
  const table = argumentTableBytes(count);
  const size = names
    .map((name, i) => `${i > 0 ? "size = h.align(size);\n" : ""}size += w[${i}].prepare(${name});`)
    .join("\n");
  const write = names
    .map(
      (name, i) =>
        `view.setUint32(offset + ${i * OFFSET_BYTES}, position, true);\n` +
        `position += w[${i}].serializePreparedInto(${name}, target, offset + position);` +
        (i < count - 1 ? "\nposition = h.pad(target, offset, position);" : ""),
    )
    .join("\n");
  const source =
    `"use strict";\nconst w = h.writers;\n` +
    `return {\nsize(${names.join(", ")}) {\nlet size = ${table};\n${size}\nreturn size;\n},\n` +
    `write(target, offset, expectedSize, ${names.join(", ")}) {\n` +
    `const view = h.checkDestination(target, offset, expectedSize);\nlet position = ${table};\n${write}\n` +
    `if (position !== expectedSize) h.changed();\nreturn position;\n}\n};\n` +
    `//# sourceURL=tavix/arguments/${count}.generated.js`;
  const made = new Function("h", source) as Specialised;
  specialisedByCount.set(count, made);
  return made;
}

function changed(): never {
  throw new TavixError("VALUE_CHANGED", "Tavix request value changed between preparation and writing");
}

function checkDestination(count: number) {
  const table = argumentTableBytes(count);
  return (target: Uint8Array, offset: number, expectedSize: number): DataView => {
    if (
      !Number.isSafeInteger(offset) ||
      !Number.isSafeInteger(expectedSize) ||
      offset < 0 ||
      expectedSize < table ||
      offset + expectedSize > target.byteLength
    ) {
      throw new TavixRangeError("ARGUMENT_DESTINATION", "Tavix argument destination is too small");
    }
    target.fill(0, offset, offset + table);
    return new DataView(target.buffer, target.byteOffset, target.byteLength);
  };
}

/** Zeroes the gap after an argument and returns the next argument's position. */
function pad(target: Uint8Array, offset: number, position: number): number {
  const next = alignUp(position, ARGUMENT_ALIGNMENT);
  target.fill(0, offset + position, offset + next);
  return next;
}

/** An argument codec for 1 to 17 argument writers. */
export function createArgumentCodec<TArgs extends readonly unknown[]>(codecs: {
  readonly [K in keyof TArgs]: PreparingWriter<TArgs[K]>;
}): ArgumentCodec<TArgs> {
  const list = codecs as readonly PreparingWriter<unknown>[];
  const count = list.length;
  if (count < 1 || count > MAX_ARGUMENTS) {
    throw new TavixRangeError(
      "ARGUMENT_COUNT",
      "Tavix specialized argument codec requires between one and seventeen arguments",
    );
  }
  const writers = list.map((codec) => preparedWriterOf(codec));
  const destination = checkDestination(count);
  const { size, write } = specialise(count)({
    writers,
    align: (value) => alignUp(value, ARGUMENT_ALIGNMENT),
    checkDestination: destination,
    pad,
    changed,
  });
  const table = argumentTableBytes(count);

  const writerAt = (index: number): PreparingWriter<unknown> => list[index] as PreparingWriter<unknown>;
  const checkList = (values: readonly unknown[]): void => {
    if (values.length !== count) {
      throw new TavixError("ARGUMENT_COUNT", "Tavix argument count differs from its generated codec");
    }
  };
  const measure = (values: readonly unknown[]): number => {
    checkList(values);
    let total = table;
    values.forEach((value, i) => {
      if (i > 0) total = alignUp(total, ARGUMENT_ALIGNMENT);
      total += writerAt(i).serializedSize(value);
    });
    return total;
  };

  return Object.freeze({
    count,
    serializedSize: (values: TArgs) => measure(values),
    serializeInto(values: TArgs, target: Uint8Array, offset = 0): number {
      const expected = measure(values);
      const view = destination(target, offset, expected);
      let position = table;
      values.forEach((value, i) => {
        view.setUint32(offset + i * OFFSET_BYTES, position, true);
        position += writerAt(i).serializeInto(value, target, offset + position);
        if (i < count - 1) position = pad(target, offset, position);
      });
      if (position !== expected) changed();
      return position;
    },
    serializedSizeArgs(...values: TArgs): number {
      checkList(values);
      return size(...values);
    },
    serializeIntoArgs(target: Uint8Array, offset: number, expectedSize: number, ...values: TArgs): number {
      checkList(values);
      return write(target, offset, expectedSize, ...values);
    },
    parse(): never {
      throw new TavixError("ARGUMENT_PARSE", "Tavix request argument codecs are not response parsers");
    },
  });
}
