import { describe, expect, it } from "vitest";
import { fromOption, mapSeq, toDateRange, toOption, wireText } from "../wire";

describe("toOption / fromOption", () => {
  it.each([0, "", false, 5])("wraps %j as Some", (value) => {
    expect(toOption(value)).toEqual({ variant: "Some", value });
    expect(fromOption(toOption(value))).toBe(value);
  });

  it("gives the one frozen None for an absent value", () => {
    expect(toOption(null)).toEqual({ variant: "None" });
    expect(toOption(null)).toBe(toOption(undefined));
    expect(Object.isFrozen(toOption(null))).toBe(true);
    expect(fromOption(toOption(null))).toBeNull();
  });

  it("builds date ranges from nullable packed dates", () => {
    expect(toDateRange(null, 1_036_386)).toEqual({
      from: { variant: "None" },
      to: { variant: "Some", value: 1_036_386 },
    });
  });
});

describe("wireText", () => {
  it("decodes UTF-8 strictly and keeps a byte-order mark", () => {
    expect(wireText("già")).toBe("già");
    expect(wireText(new Uint8Array([0xef, 0xbb, 0xbf, 0x67, 0xc3, 0xa0]))).toBe("\ufeffgà");
    expect(() => wireText(new Uint8Array([0x61, 0xff]))).toThrow(TypeError);
  });
});

describe("mapSeq", () => {
  it("maps arrays and sequence views with indexes", () => {
    const view = {
      length: 2,
      get: (i: number) => ["a", "b"][i] as string,
      getInto: <T>(_: number, out: T) => out,
      [Symbol.iterator]: () => ["a", "b"][Symbol.iterator](),
    };
    expect(mapSeq(view, (e, i) => `${e}${i}`)).toEqual(["a0", "b1"]);
    expect(mapSeq([3, 4], (e, i) => e * i)).toEqual([0, 4]);
  });
});
