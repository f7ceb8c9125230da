import { describe, expect, it } from "vitest";
import { hashQueryKey } from "../query-key";

describe("hashQueryKey", () => {
  const sparse = [1, , 3]; // eslint-disable-line no-sparse-arrays -- a hole is one of the key forms
  const nullObject = Object.assign(Object.create(null) as object, { b: 1, a: "x" });

  it.each([
    ["null", null, "l;"],
    ["undefined", undefined, "u;"],
    ["string", "héllo", "s5:héllo;"],
    ["surrogate pair", "😀", "s2:😀;"],
    ["booleans", [true, false], "a2[b1;b0;]"],
    ["big integer", -12n, "i-12;"],
    [
      "numbers",
      [1, 1.5, -0, 0, Number.NaN, Infinity, -Infinity],
      "a7[n1;n1.5;n-0;n0;nNaN;nInfinity;n-Infinity;]",
    ],
    ["exponent numbers", [1e21, 1e-7, 123e-6], "a3[n1e+21;n1e-7;n0.000123;]"],
    ["hole", sparse, "a3[n1;h;n3;]"],
    ["date", new Date(86400000), "d86400000;"],
    ["byte view", new Uint8Array([0, 255, 16]), "vUint8Array:3:00ff10;"],
    ["signed view", new Int8Array([-1]), "vInt8Array:1:ff;"],
    ["data view slice", new DataView(new Uint8Array([1, 2, 3]).buffer, 1, 2), "vDataView:2:0203;"],
    ["array buffer", new Uint8Array([10, 11]).buffer, "r2:0a0b;"],
    ["object", { b: [1], a: "x" }, "o2{p1:a;s1:x;p1:b;a1[n1;]}"],
    ["null-prototype object", nullObject, "o2{p1:a;s1:x;p1:b;n1;}"],
    [
      "shared sub-object",
      (() => {
        const shared = { x: 1 };
        return [shared, shared];
      })(),
      "a2[o1{p1:x;n1;}o1{p1:x;n1;}]",
    ],
  ])("writes %s", (_, key, text) => {
    expect(hashQueryKey(key)).toBe(text);
  });

  it("tells apart what must be two queries and joins what is one", () => {
    expect(hashQueryKey({ a: 1, b: 2 })).toBe(hashQueryKey({ b: 2, a: 1 }));
    expect(hashQueryKey([1])).not.toBe(hashQueryKey(["1"]));
    expect(hashQueryKey(new Uint8Array([1]))).not.toBe(hashQueryKey(new Int8Array([1])));
    expect(hashQueryKey(0)).not.toBe(hashQueryKey(-0));
    expect(hashQueryKey(["a;s1:b"])).not.toBe(hashQueryKey(["a", "b"]));
    expect(hashQueryKey({ a: undefined })).not.toBe(hashQueryKey({}));
  });

  class Point {
    x = 1;
  }
  const cyclic: unknown[] = [];
  cyclic.push(cyclic);

  it.each([
    ["function", () => 1, "Unsupported function in query key"],
    ["symbol", [Symbol("s")], "Unsupported symbol in query key"],
    ["cycle", cyclic, "Cyclic query keys are not supported"],
    ["invalid date", new Date(Number.NaN), "Invalid Date in query key"],
    ["class instance", new Point(), "Unsupported Point in query key"],
    ["map", new Map(), "Unsupported Map in query key"],
    [
      "nameless class",
      Object.create({ constructor: undefined }) as object,
      "Unsupported object in query key",
    ],
    ["symbol property", { [Symbol("s")]: 1 }, "Enumerable symbol properties are not supported in query keys"],
  ])("refuses a %s", (_, key, message) => {
    expect(() => hashQueryKey(key)).toThrow(new TypeError(message));
  });
});
