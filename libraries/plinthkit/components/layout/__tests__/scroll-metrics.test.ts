import { describe, expect, it } from "vitest";
import { axisMetrics, neededBars } from "../scroll-metrics";

const sizes = {
  clientWidth: 300,
  clientHeight: 100,
  scrollWidth: 250,
  scrollHeight: 100,
  inlineGutter: 0,
  blockGutter: 0,
  verticalThickness: 16,
  horizontalThickness: 16,
  vertical: true,
  horizontal: true,
};

describe("scroll numbers", () => {
  it.each([
    ["1px taller content shows no bar", { scrollHeight: 101 }, { vertical: false, horizontal: false }],
    [
      "2px taller content shows the vertical bar",
      { scrollHeight: 102 },
      { vertical: true, horizontal: false },
    ],
    [
      "the reserved gutter counts as room",
      { scrollHeight: 110, blockGutter: 16 },
      { vertical: false, horizontal: false },
    ],
    [
      "the vertical bar's thickness makes the width overflow",
      { scrollHeight: 500, scrollWidth: 290 },
      { vertical: true, horizontal: true },
    ],
    [
      "a disabled axis never shows",
      { scrollHeight: 500, vertical: false },
      { vertical: false, horizontal: false },
    ],
  ])("%s", (_name, change, expected) => {
    expect(neededBars({ ...sizes, ...change })).toEqual(expected);
  });

  it.each([
    [100, 10_000, 100, { maximum: 9_900, size: 28, travel: 72 }],
    [100, 400, 100, { maximum: 300, size: 28, travel: 72 }],
    [200, 400, 200, { maximum: 200, size: 100, travel: 100 }],
  ])("page %i of %i on a %ipx track", (page, total, length, expected) => {
    expect(axisMetrics(page, total, length, true)).toMatchObject(expected);
  });
});
