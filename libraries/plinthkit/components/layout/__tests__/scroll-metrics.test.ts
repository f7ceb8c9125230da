import { describe, expect, it } from "vitest";
import { axisMetrics, neededBars } from "../scroll-metrics";

describe("scroll numbers", () => {
  it.each([
    [100, 101, false],
    [100, 102, true],
  ])("a viewport of %ipx showing %ipx needs a vertical bar: %s", (client, scroll, expected) => {
    const bars = neededBars({
      clientWidth: 300,
      clientHeight: client,
      scrollWidth: 250,
      scrollHeight: scroll,
      inlineGutter: 0,
      blockGutter: 0,
      verticalThickness: 16,
      horizontalThickness: 16,
      vertical: true,
      horizontal: true,
    });
    expect(bars).toEqual({ vertical: expected, horizontal: false });
  });

  it("shows the other bar when the first one's thickness makes that axis overflow", () => {
    expect(
      neededBars({
        clientWidth: 300,
        clientHeight: 100,
        scrollWidth: 290,
        scrollHeight: 500,
        inlineGutter: 0,
        blockGutter: 0,
        verticalThickness: 16,
        horizontalThickness: 16,
        vertical: true,
        horizontal: true,
      }),
    ).toEqual({ vertical: true, horizontal: true });
  });

  it.each([
    [100, 10_000, 100, { maximum: 9_900, size: 28, travel: 72 }],
    [100, 400, 100, { maximum: 300, size: 28, travel: 72 }],
    [200, 400, 200, { maximum: 200, size: 100, travel: 100 }],
  ])("page %i of %i on a %ipx track", (page, total, length, expected) => {
    expect(axisMetrics(page, total, length, true)).toMatchObject(expected);
  });
});
