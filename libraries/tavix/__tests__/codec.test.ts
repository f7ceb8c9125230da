import { describe, expect, it } from "vitest";
import { createArgumentCodec, argumentTableBytes } from "../argumentCodec";
import {
  type WriterSessionLike,
  createParserCodec,
  decodeErrorBody,
  preparedWriterOf,
  resourceCodec,
  voidCodec,
} from "../codec";
import { TavixRemoteError } from "../errors";
import {
  bytesCodec,
  bytesParser,
  errorBody,
  expectRangeError,
  fakeParser,
  textCodec,
  u32Codec,
} from "./fixtures";

const bytesOf = (length: number, fill = 0xaa): Uint8Array => new Uint8Array(length).fill(fill);

describe("argument body", () => {
  it("places one argument of 5 bytes after a 16-byte table", () => {
    const codec = createArgumentCodec([bytesCodec]);
    const value = bytesOf(5);
    const size = codec.serializedSizeArgs(value);
    expect(size).toBe(21);
    const target = new Uint8Array(size).fill(0xff);
    expect(codec.serializeIntoArgs(target, 0, size, value)).toBe(21);
    expect([...target]).toEqual([16, 0, 0, 0, ...new Array(12).fill(0), ...new Array(5).fill(0xaa)]);
  });

  it("zero-fills up to the next multiple of 16 between arguments", () => {
    const codec = createArgumentCodec([bytesCodec, bytesCodec]);
    const [first, second] = [bytesOf(5, 1), bytesOf(8, 2)];
    const size = codec.serializedSizeArgs(first, second);
    expect(size).toBe(40);
    const target = new Uint8Array(size + 32).fill(0xff);
    codec.serializeIntoArgs(target, 32, size, first, second);
    const body = target.subarray(32);
    expect([...body.subarray(0, 16)]).toEqual([16, 0, 0, 0, 32, 0, 0, 0, ...new Array(8).fill(0)]);
    expect([...body.subarray(16, 32)]).toEqual([...new Array(5).fill(1), ...new Array(11).fill(0)]);
    expect([...body.subarray(32)]).toEqual(new Array(8).fill(2));
    expect([...target.subarray(0, 32)]).toEqual(new Array(32).fill(0xff));
  });

  it.each([
    [1, 16],
    [4, 16],
    [5, 32],
    [16, 64],
    [17, 80],
  ])("the table of %i arguments takes %i bytes", (count, bytes) => {
    expect(argumentTableBytes(count)).toBe(bytes);
    const codec = createArgumentCodec(new Array(count).fill(u32Codec));
    const values = Array.from({ length: count }, (_, i) => i + 1);
    expect(codec.serializedSize(values)).toBe(bytes + (count - 1) * 16 + 4);
  });

  it("writes the same bytes through the list and the argument forms", () => {
    const codec = createArgumentCodec([u32Codec, textCodec, bytesCodec]);
    const values: [number, string, Uint8Array] = [7, "héllo", bytesOf(20)];
    const size = codec.serializedSize(values);
    const viaList = new Uint8Array(size);
    const viaArgs = new Uint8Array(size);
    expect(codec.serializeInto(values, viaList)).toBe(size);
    expect(codec.serializeIntoArgs(viaArgs, 0, codec.serializedSizeArgs(...values), ...values)).toBe(size);
    expect(viaArgs).toEqual(viaList);
  });

  it.each([0, 18])("refuses %i argument codecs", (count) => {
    expectRangeError(
      () => createArgumentCodec(new Array(count).fill(u32Codec)),
      "Tavix specialized argument codec requires between one and seventeen arguments",
    );
  });

  it("refuses a list of another length", () => {
    const codec = createArgumentCodec([u32Codec, u32Codec]);
    expect(() => codec.serializedSize([1] as unknown as [number, number])).toThrow(
      "Tavix argument count differs from its generated codec",
    );
    expect(() => codec.serializeInto([1, 2, 3] as unknown as [number, number], new Uint8Array(64))).toThrow(
      "Tavix argument count differs from its generated codec",
    );
  });

  it.each([
    ["smaller than the table", 8, 0, 8],
    ["past the target", 40, 8, 36],
    ["at a negative offset", 40, -1, 36],
  ])("refuses a destination %s", (_name, targetSize, offset, expected) => {
    const codec = createArgumentCodec([u32Codec, u32Codec]);
    codec.serializedSizeArgs(1, 2);
    expectRangeError(
      () => codec.serializeIntoArgs(new Uint8Array(targetSize), offset, expected, 1, 2),
      "Tavix argument destination is too small",
    );
  });

  it("refuses a value whose size changed after measuring", () => {
    const codec = createArgumentCodec([bytesCodec]);
    const size = codec.serializedSizeArgs(bytesOf(5));
    expect(() => codec.serializeIntoArgs(new Uint8Array(64), 0, size, bytesOf(9))).toThrow(
      "Tavix request value changed between preparation and writing",
    );
  });

  it("is not a response parser", () => {
    expect(() => createArgumentCodec([u32Codec]).parse(new Uint8Array(0))).toThrow(
      "Tavix request argument codecs are not response parsers",
    );
  });
});

describe("parser codec", () => {
  it("measures, writes and parses through the parser", () => {
    const target = new Uint8Array(8);
    expect(u32Codec.serializedSize(5)).toBe(4);
    expect(u32Codec.serializeInto(0x01020304, target, 4)).toBe(4);
    expect(u32Codec.parse(target.subarray(4))).toBe(0x01020304);
  });

  it("parses unchecked on request", () => {
    const calls: string[] = [];
    const parser = {
      ...bytesParser,
      parse: (bytes: Uint8Array) => (calls.push("parse"), bytes),
      unsafeParse: (bytes: Uint8Array) => (calls.push("unsafeParse"), bytes),
    };
    createParserCodec(parser).parse(new Uint8Array(0));
    createParserCodec(parser, false).parse(new Uint8Array(0));
    expect(calls).toEqual(["parse", "unsafeParse"]);
  });

  describe("prepared writer of a parser without sessions", () => {
    const growing = fakeParser<{ length: number }>(
      { size: (value) => value.length, write: () => undefined, read: () => ({ length: 0 }) },
      false,
    );
    const writer = () => createParserCodec(growing).createPreparedWriter();

    it("writes what it prepared", () => {
      const prepared = writer();
      expect(prepared.prepare({ length: 3 })).toBe(3);
      expect(prepared.serializePreparedInto({ length: 3 }, new Uint8Array(3), 0)).toBe(3);
    });
    it("needs a preceding prepare, once per write", () => {
      const prepared = writer();
      expect(() => prepared.serializePreparedInto({ length: 1 }, new Uint8Array(1), 0)).toThrow(
        "Tavix prepared writer requires a preceding prepare call",
      );
      prepared.prepare({ length: 1 });
      prepared.serializePreparedInto({ length: 1 }, new Uint8Array(1), 0);
      expect(() => prepared.serializePreparedInto({ length: 1 }, new Uint8Array(1), 0)).toThrow(
        "Tavix prepared writer requires a preceding prepare call",
      );
    });
    it("refuses a value that changed size", () => {
      const prepared = writer();
      prepared.prepare({ length: 1 });
      expect(() => prepared.serializePreparedInto({ length: 2 }, new Uint8Array(2), 0)).toThrow(
        "Tavix request value changed between preparation and writing",
      );
    });
  });

  it("uses a session of a parser that has them", () => {
    const sessions = { made: 0 };
    const parser = {
      ...bytesParser,
      createSession: () => (sessions.made++, bytesParser.createSession?.() as WriterSessionLike<Uint8Array>),
    };
    const codec = createParserCodec(parser);
    codec.createPreparedWriter();
    expect(sessions.made).toBe(2);
    expect(preparedWriterOf(codec)).toBeDefined();
    expect(sessions.made).toBe(3);
  });
});

describe("fixed bodies", () => {
  it("void parses only an empty body", () => {
    expect(voidCodec.serializedSize(undefined)).toBe(0);
    expect(voidCodec.parse(new Uint8Array(0))).toBeUndefined();
    expect(() => voidCodec.parse(new Uint8Array(1))).toThrow("Tavix void body is not empty");
  });

  it("a resource body is one little-endian u64, low word first", () => {
    const target = new Uint8Array(8);
    resourceCodec.serializeInto((2n << 32n) | 1n, target, 0);
    expect([...target]).toEqual([1, 0, 0, 0, 2, 0, 0, 0]);
    expect(resourceCodec.parse(target)).toBe((2n << 32n) | 1n);
  });

  it.each([0, 7, 9])("a resource body of %i bytes is refused", (length) => {
    expect(() => resourceCodec.parse(new Uint8Array(length))).toThrow(
      "Tavix resource body must contain exactly 8 bytes",
    );
  });

  it.each([
    ["a code and a message", errorBody(15, "handler failed"), 15, "handler failed"],
    ["exactly 4 bytes", errorBody(11, ""), 11, ""],
  ])("an error body of %s decodes", (_name, body, code, message) => {
    const error = decodeErrorBody(body);
    expect(error).toBeInstanceOf(TavixRemoteError);
    expect(error).toMatchObject({ name: "TavixRemoteError", code, message });
  });

  it("an error body under 4 bytes is a range error", () => {
    expectRangeError(() => decodeErrorBody(new Uint8Array(3)), "Malformed Tavix error body: missing code");
  });

  it("an error message that is not UTF-8 fails to decode", () => {
    expect(() => decodeErrorBody(Uint8Array.from([1, 0, 0, 0, 0xff]))).toThrow(TypeError);
  });
});
