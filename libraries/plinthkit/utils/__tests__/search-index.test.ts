import { describe, expect, it, vi } from "vitest";
import { createFolder, createSearchIndex, type SearchIndexOptions } from "../search-index";

const indexOf = (texts: string[], options?: SearchIndexOptions) =>
  createSearchIndex(texts.length, (i) => texts[i] ?? "", options);
const find = (texts: string[], query: string, options?: SearchIndexOptions) => [
  ...indexOf(texts, options).search(query),
];

describe("folding", () => {
  it.each([
    ["Città", "citta"],
    ["ÀÉÎÕÜ ç", "aeiou c"],
    ["Straße", "straße"],
    ["ABC xyz 12", "abc xyz 12"],
  ])("folds %j to %j", (text, folded) => {
    expect(createFolder("it")(text)).toBe(folded);
  });

  it("follows a locale whose ASCII lower-casing differs", () => {
    expect(createFolder("tr")("ISTANBUL")).toBe("ıstanbul");
    expect(createFolder("en")("ISTANBUL")).toBe("istanbul");
  });
});

describe("createSearchIndex", () => {
  it.each([-1, 1.5, Number.NaN, 2147483648])("rejects the row count %s", (count) => {
    expect(() => createSearchIndex(count, () => "")).toThrow(new RangeError("Invalid search row count"));
  });

  it("over no rows answers every query with no rows", () => {
    const index = indexOf([]);
    expect(index.count).toBe(0);
    expect([...index.search("a")]).toEqual([]);
    expect([...index.search("")]).toEqual([]);
  });

  it.each([
    ["al", [1, 2]],
    ["b", [0]],
    ["ALP", [1, 2]],
    ["alpi", [2]],
    ["x", []],
    ["   ", [0, 1, 2]],
    [" al ", [1, 2]],
  ])("whole mode finds %j in rows %j", (query, rows) => {
    expect(find(["beta", "Alpha", "alpine"], query)).toEqual(rows);
  });

  it("whole mode orders by folded text, ties by row", () => {
    expect(find(["citta b", "Città a", "città a", "CITTA"], "citt")).toEqual([3, 1, 2, 0]);
  });

  it("returns the same array of every row for an empty query", () => {
    const index = indexOf(["a", "b"]);
    expect(index.search("")).toBe(index.search("  "));
    expect([...index.search("")]).toEqual([0, 1]);
  });

  it.each([
    ["roma", [0]],
    ["12 via", [0]],
    ["ro vi", [0]],
    ["oma", []],
    ["via", [0, 2]],
    ["zin vit", [1]],
    ["v v", [0, 1, 2]],
    ["via roma 13", []],
  ])("words mode finds %j in rows %j", (query, rows) => {
    expect(find(["Via Roma 12", "Viti  zincate", "via Verdi"], query, { mode: "words" })).toEqual(rows);
  });

  it("words mode counts a repeated word once per row", () => {
    expect(find(["a a a", "a b"], "a", { mode: "words" })).toEqual([0, 1]);
  });

  it("uses a custom normalize for rows and queries", () => {
    const reverse = (t: string) => [...t].reverse().join("");
    expect(find(["abc", "cba"], "c", { normalize: reverse })).toEqual([0]);
  });

  it("is frozen", () => {
    expect(Object.isFrozen(indexOf(["a"]))).toBe(true);
  });
});

describe("words mode built in the background", () => {
  // Enough rows for the background build to take several slices.
  const base = [
    "Via Roma 12",
    "Viti\u00a0 zincate",
    "via Verdi",
    "a.b (x) c++ [y] \\z",
    "Città più",
    "a a a",
  ];
  const texts = Array.from({ length: 10_000 }, (_, i) => `${base[i % base.length] ?? ""} ${i % 97}`);
  const queries = [
    "roma",
    "12 via",
    "ro vi",
    "oma",
    "v v",
    "zin vit",
    "a.b",
    "(x",
    "c++ [y",
    "\\z",
    "citta PIU",
    "9",
    "a 1",
    "   ",
  ];
  const eager = indexOf(texts, { mode: "words" });

  it("answers as the index built at once, before and after the build ends", async () => {
    vi.useFakeTimers();
    try {
      const background = indexOf(texts, { mode: "words", background: true });
      for (const query of queries)
        expect([...background.search(query)], query).toEqual([...eager.search(query)]);
      await vi.runAllTimersAsync();
      for (const query of queries)
        expect([...background.search(query)], query).toEqual([...eager.search(query)]);
    } finally {
      vi.useRealTimers();
    }
  });
});
