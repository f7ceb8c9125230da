import { describe, expect, it } from "vitest";
import { paginationSlots, paginationSize } from "../pagination-slots";
import {
  checkSource,
  chunkFirstRow,
  chunkOfRow,
  chunkRowCount,
  chunkWindow,
  defaultChunkSize,
  ExtraHeights,
  isIndexInRange,
  maxChunksSpanned,
  positiveIntegerOption,
  virtualGeometry,
  virtualListWindowStart,
  type VirtualTableSource,
} from "../virtual-table-layout";

const geometry = (total: number, pageSize: number, chunkSize?: number, rowHeight = 48) =>
  virtualGeometry({
    total,
    pageSize,
    rowHeight,
    chunkSize,
    defaultChunkSize: 16,
    maxScrollHeightPx: 33_000_000,
  });

describe("virtual table geometry", () => {
  it("holds 687,500 rows of 48px per display page for a page size of 100", () => {
    const g = geometry(1_000_000, 100);
    expect([g.rowsPerDisplayPage, g.displayPageCount]).toEqual([687_500, 2]);
  });

  it.each([
    [10, 1],
    [4, 4],
    [1, 16],
    [0, 16],
  ])("%d display columns give a default chunk size of %d", (columns, size) =>
    expect(defaultChunkSize(columns)).toBe(size),
  );

  it("cuts data pages of 10 into chunks of 4, 4 and 2 that never cross a page", () => {
    const g = geometry(25, 10, 4);
    expect(g.chunksPerPage).toBe(3);
    expect([0, 1, 2, 3, 4, 5, 6, 7, 8].map((c) => [chunkFirstRow(g, c), chunkRowCount(g, c)])).toEqual([
      [0, 4],
      [4, 4],
      [8, 2],
      [10, 4],
      [14, 4],
      [18, 2],
      [20, 4],
      [24, 1],
      [28, 0],
    ]);
    expect([9, 10, 23, 24].map((r) => chunkOfRow(g, r))).toEqual([2, 3, 6, 7]);
  });

  it("counts the chunks a run of rows can touch", () => {
    const g = geometry(1000, 10, 4);
    expect([1, 2, 5, 6].map((rows) => maxChunksSpanned(g, rows))).toEqual([1, 2, 3, 3]);
  });

  it.each([
    [{ rowHeight: 0 }, "VirtualTable rowHeightRem must be a positive finite number."],
    [{ chunkSize: 1.5 }, "VirtualTable chunkSize must be a positive integer."],
    [{ chunkSize: 200 }, "VirtualTable chunkSize cannot exceed source.pageSize."],
    [
      { pageSize: 1_000_000 },
      "VirtualTable source.pageSize is too large for one browser-height display page. Reduce source.pageSize.",
    ],
  ])("rejects %j", (change, message) => {
    const options = {
      total: 10,
      pageSize: 100,
      rowHeight: 48,
      chunkSize: undefined,
      defaultChunkSize: 16,
      maxScrollHeightPx: 33_000_000,
    };
    expect(() => virtualGeometry({ ...options, ...change })).toThrow(message);
  });

  it.each<[Partial<VirtualTableSource<number>> & { count?: number; rows?: number }, string]>([
    [{ count: -1 }, "VirtualTable source.initialPage.count must be a non-negative integer."],
    [{ pageSize: 0 }, "VirtualTable source.pageSize must be a positive integer."],
    [
      { mode: "local", count: 30, rows: 10, pageSize: 10 },
      "VirtualTable local collections must supply every row in their initial data page.",
    ],
    [{ count: 30, rows: 5, pageSize: 10 }, "VirtualTable initial data page returned 5 rows; expected 10."],
  ])("checks the source %j", ({ count = 3, rows = 3, ...rest }, message) => {
    const list = Array.from({ length: rows }, (_, i) => i);
    const source = { initialPage: { count, rows: list }, pageSize: 10, loadPage: () => [], ...rest };
    expect(() => checkSource(source as VirtualTableSource<number>)).toThrow(message);
  });

  it("centres the chunk window on the visible chunks", () => {
    const g = geometry(1000, 100, 4);
    expect(
      chunkWindow({ g, pageStart: 0, pageEnd: 1000, firstVisibleRow: 40, lastVisibleRow: 47, spanned: 3 }),
    ).toEqual({
      first: 8,
      last: 12,
    });
    expect(
      chunkWindow({ g, pageStart: 0, pageEnd: 1000, firstVisibleRow: 0, lastVisibleRow: 0, spanned: 1 }),
    ).toEqual({
      first: 0,
      last: 2,
    });
  });
});

describe("extra heights", () => {
  it("offsets rows past open accordions and finds rows by offset", () => {
    const extra = new ExtraHeights();
    expect(extra.set(5, 100)).toBe(100);
    extra.set(2, 20);
    expect(extra.offsetOf(6, 0, 10)).toBe(180);
    expect(extra.rowAt(175, 0, 100, 10)).toBe(5);
    expect(extra.rowAt(180, 0, 100, 10)).toBe(6);
    expect(extra.set(5, 0)).toBe(-100);
    expect(extra.offsetOf(6, 0, 10)).toBe(80);
    extra.dropFrom(2);
    expect(extra.empty).toBe(true);
  });
});

describe("virtual list window", () => {
  it.each([
    [[1000, 100, 10, 20], 40],
    [[0, 100, 10, 20], 0],
    [[-50, 100, 10, 20], 0],
    [[1e9, 100, 10, 20], 70],
    [[1000, 0, 10, 20], 0],
    [[1000, 100, 10, Number.POSITIVE_INFINITY], 0],
    [[Number.NaN, 100, 10, 20], 0],
  ])("virtualListWindowStart(%j) = %d", (args, expected) => {
    const [offset, count, block, height] = args as [number, number, number, number];
    expect(virtualListWindowStart(offset, count, block, height)).toBe(expected);
  });

  it.each([
    [3.7, 1, 3],
    [0.5, 7, 7],
    [Number.NaN, 2, 2],
  ])("positiveIntegerOption(%d, %d) = %d", (value, fallback, expected) =>
    expect(positiveIntegerOption(value, fallback)).toBe(expected),
  );

  it("accepts whole indexes inside the count only", () =>
    expect([0, 4, 5, -1, 1.5].map((i) => isIndexInRange(i, 5))).toEqual([true, true, false, false, false]));
});

describe("pagination slots", () => {
  const E = "ellipsis";
  it.each([
    [11, 20, "large", [1, E, 9, 10, 11, 12, 13, E, 20]],
    [1, 20, "large", [1, 2, 3, 4, 5, 6, 7, E, 20]],
    [20, 20, "medium", [1, E, 16, 17, 18, 19, 20]],
    [10, 20, "small", [1, E, 10, E, 20]],
    [4, 9, "large", [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [1, 20, "extra-small", [1, 2, E]],
    [19, 20, "extra-small", [E, 19, 20]],
    [7, 20, "extra-small", [E, 7, E]],
    [2, 3, "extra-small", [1, 2, 3]],
  ] as const)("page %d of %d, %s", (current, count, size, slots) =>
    expect(paginationSlots(current, count, size)).toEqual(slots),
  );

  it.each([
    [8 + 11 * 44, 40, "large"],
    [8 + 11 * 44 - 1, 40, "medium"],
    [8 + 7 * 44, 40, "small"],
    [100, 40, "extra-small"],
  ] as const)("width %d with buttons of %d is %s", (width, button, size) =>
    expect(paginationSize(width, button)).toBe(size),
  );
});
