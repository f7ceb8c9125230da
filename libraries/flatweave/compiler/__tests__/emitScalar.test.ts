import { describe, expect, it } from "vitest";
import { foldOffsets } from "../emitScalar";

describe("foldOffsets", () => {
  it.each([
    ["p + 8 + 4", "p + 12"],
    ["this.#b + 24 + 0 + 4", "this.#b + 28"],
    ["p + 0", "p"],
    [
      "dv.getUint32(p + 0, true) + dv.getUint32(p + 4 + 4, true)",
      "dv.getUint32(p, true) + dv.getUint32(p + 8, true)",
    ],
    ["this.#b + i * 80 + 8 + 4", "this.#b + i * 80 + 12"],
    ["p + 8 + 4 * i", "p + 8 + 4 * i"],
    ["p + 8 + 4*i", "p + 8 + 4*i"],
    ["p + 0 * i", "p + 0 * i"],
    ["p + 8 + 4 % n", "p + 8 + 4 % n"],
    ["p + 8 + 4n", "p + 8 + 4n"],
    ["p + 8 + 4.5", "p + 8 + 4.5"],
    ["p + 0x10", "p + 0x10"],
    ["p + 0.5", "p + 0.5"],
    ["p + 10", "p + 10"],
    ["p - 8 + 4", "p - 8 + 4"],
  ])("reads %s as %s", (source, folded) => {
    expect(foldOffsets(source)).toBe(folded);
  });
});
