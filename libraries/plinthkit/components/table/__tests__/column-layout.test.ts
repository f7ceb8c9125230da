// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { acquireLayoutRule, columnTemplate } from "../column-layout";
import { columnContent, COLUMN_CONTENT_ERROR, displayText } from "../table-column";
import { nextSort } from "../table-sort";
import { clampColumnWidth } from "../table-resize";

describe("columnTemplate", () => {
  it.each([
    [
      [
        { key: "a", width: "120px" },
        { key: "b", width: "2rem" },
      ],
      "120px 32px",
      152,
    ],
    [
      [
        { key: "a", width: 2, minWidth: "3rem" },
        { key: "b", hidden: true, width: "80px" },
      ],
      "minmax(48px, 2fr) 0px",
      48,
    ],
    [[{ key: "a", width: "10.12345px" }, { key: "b" }], "10.123px minmax(0px, 1fr)", 10.123],
    [[], "none", 0],
  ])("lays out %j", (display, text, minWidth) => {
    const template = columnTemplate(display, 16);
    expect([template.text, template.minWidthPx]).toEqual([text, minWidth]);
  });

  it.each([
    [{ key: "a", width: "10%" }, "Table width must be a non-negative px or rem value."],
    [{ key: "a", width: "-4px" }, "Table width must be a non-negative px or rem value."],
    [{ key: "a", width: "1e2px" }, "Table width must be a non-negative px or rem value."],
    [{ key: "a", width: 1, minWidth: "2em" }, "Table minWidth must be a non-negative px or rem value."],
    [{ key: "a", width: 0 }, "Table flex width must be a positive number."],
    [{ key: "a", width: Number.NaN }, "Table flex width must be a positive number."],
  ])("rejects %j", (entry, message) => {
    expect(() => columnTemplate([entry], 16)).toThrow(message);
  });

  it("pools rules and writes a template only when it changes", () => {
    const rule = acquireLayoutRule();
    expect(rule.className).toMatch(/^plinthkit-table-layout-\d+$/);
    rule.set("10px 20px");
    const css = [...(document.styleSheets[0]?.cssRules ?? [])].map((r) => r.cssText).join();
    expect(css).toContain("grid-template-columns: 10px 20px");
    rule.release();
    expect(acquireLayoutRule()).toBe(rule);
  });
});

describe("column model", () => {
  it.each([[{ title: "A" }], [{ title: "A", data: "a", text: () => "" }], [{ title: "A", data: 3 }]])(
    "requires exactly one content in %j",
    (column) => {
      expect(() => columnContent(column as never)).toThrow(new TypeError(COLUMN_CONTENT_ERROR));
    },
  );

  it.each([
    [null, ""],
    [undefined, ""],
    [12.5, "12.5"],
    [{ decode: () => "vista" }, "vista"],
  ])("shows %j as %j", (value, text) => expect(displayText(value)).toBe(text));

  it("cycles sorting ascending, descending, none", () => {
    let state = { key: null as string | null, direction: "none" as const } as Parameters<typeof nextSort>[0];
    const requests = [];
    for (let i = 0; i < 3; i++) {
      const next = nextSort(state, "code");
      state = next.state;
      requests.push([next.request.key, next.request.direction]);
    }
    expect(requests).toEqual([
      ["code", "ascending"],
      ["code", "descending"],
      [null, "descending"],
    ]);
    expect(nextSort({ key: "other", direction: "descending" }, "code").request.direction).toBe("ascending");
  });

  it.each([
    [10, undefined, undefined, 48],
    [10, 60, undefined, 60],
    [500.4, undefined, 300, 300],
    [120.6, undefined, undefined, 121],
  ])("clamps a resize to %d with bounds %s..%s", (width, min, max, expected) =>
    expect(clampColumnWidth(width, min, max)).toBe(expected),
  );
});
