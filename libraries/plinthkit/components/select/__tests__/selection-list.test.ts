// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { computePosition, platform as domPlatform, type Platform, type Rect } from "@floating-ui/dom";
import {
  firstEnabled,
  lastEnabled,
  selectionListMiddleware,
  selectionPlacement,
  stepEnabled,
  virtualWindowStart,
} from "../selection-list";

const disabledOf = (set: number[]) => (i: number) => set.includes(i);

describe("option stepping", () => {
  it.each([
    [[], 0, 1, 1],
    [[1], 0, 1, 2],
    [[], 2, 1, 0], // wraps forward
    [[2], 0, -1, 1], // wraps backward past a disabled one
    [[0, 1, 2], 0, 1, -1],
  ])("with %j disabled, from %i step %i lands on %i", (disabled, from, step, expected) => {
    expect(stepEnabled(3, disabledOf(disabled), from, step as 1 | -1)).toBe(expected);
  });

  it("finds the first and last enabled options", () => {
    expect(firstEnabled(4, disabledOf([0]))).toBe(1);
    expect(lastEnabled(4, disabledOf([3]))).toBe(2);
    expect(firstEnabled(0, disabledOf([]))).toBe(-1);
  });
});

describe("virtual window", () => {
  it.each([
    [0, 0],
    [8 * 48, 0],
    [16 * 48, 8],
    [100 * 48, 88],
    [999 * 48, 976], // clamped to the last three pages
  ])("scrolled to %ipx starts at row %i", (scrollTop, start) => {
    expect(virtualWindowStart(scrollTop, 48, 8, 1000)).toBe(start);
  });
});

describe("selection placement", () => {
  const rect = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });
  const platform = (anchorY: number): Platform => ({
    ...domPlatform,
    getElementRects: () => ({ reference: rect(10, anchorY, 200, 48), floating: rect(0, 0, 200, 400) }),
    getDimensions: () => ({ width: 200, height: 400 }),
    getClippingRect: () => rect(0, 0, 1024, 768),
  });
  const place = async (anchorY: number): Promise<string> => {
    const result = await computePosition(document.createElement("button"), document.createElement("div"), {
      platform: platform(anchorY),
      strategy: "fixed",
      placement: "bottom-start",
      middleware: [selectionPlacement({ expectedHeight: () => 4 * 48 })],
    });
    return result.placement;
  };

  it.each([
    [100, "bottom-start"],
    [700, "top-start"],
  ])("with the anchor at y=%i opens %s", async (y, expected) => {
    expect(await place(y)).toBe(expected);
  });

  it.each([
    [undefined, "200px"],
    ["40rem", "max(200px, 40rem)"],
  ])("sizes the list itself, not its floating container, with minWidth %s", async (minWidth, expected) => {
    const floating = document.createElement("div");
    const list = document.createElement("div");
    await computePosition(document.createElement("button"), floating, {
      platform: platform(100),
      strategy: "fixed",
      placement: "bottom-start",
      middleware: selectionListMiddleware({
        expectedHeight: () => 4 * 48,
        minWidth: () => minWidth,
        target: () => list,
      }),
    });
    expect(list.style.minWidth).toBe(expected);
    expect(list.style.maxHeight).toBe(`${768 - 148 - 8}px`);
    expect(floating.style.minWidth).toBe("");
  });
});
