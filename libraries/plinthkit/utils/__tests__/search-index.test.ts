import { describe, expect, it, vi } from "vitest";
import {
  createFolder,
  createSearchIndex,
  joinedParts,
  type SearchIndexOptions,
  type TextParts,
} from "../search-index";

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

describe("rows given as parts of long texts", () => {
  // Pairs of texts (a name and a code), as a reader decodes them from a message.
  const PAIRS: [string, string][] = [
    ["Via Roma 12", "IT001"],
    ["Viti\u00a0 zincate", ""],
    ["", "IT002"],
    ["via Verdi", "via"],
    ["Città più", "ÈÒ 5"],
    ["İstanbul Ltd", "TR9"],
    ["ΟΔΟΣ Σ", "GR1"],
    ["Negozio \u{1F600} x", "EMO"],
    ["a.b (x) c++ [y] \\z", "A.B"],
    ["ROMA ROMANA romano", "R0MA"],
    ["  leading and trailing  ", " x "],
    ["Straße Groß", "DE"],
  ];
  const QUERIES = [
    "roma",
    "ROMAN",
    "12 via",
    "oma",
    "via roma",
    "viaroma",
    "12it001",
    "it00",
    "zin vit",
    "citta PIU",
    "eo",
    "istanbul",
    "i̇stanbul",
    "tr9",
    "οδοσ",
    "οδος σ",
    "\u{1F600}",
    "a.b",
    "(x c++",
    "[y] \\z",
    "strasse",
    "straße gro",
    "leading x",
    "x",
    "5",
    "   ",
  ];

  // How the texts lie: in long texts of `run` pairs each, joined by `between`, with every `alone`-th text
  // (when given) in a string of its own; `backwards` lays the rows out last first.
  interface Layout {
    run: number;
    between: string;
    alone?: number;
    backwards?: boolean;
  }
  function partsOf(rows: readonly [string, string][], layout: Layout): TextParts {
    const texts: string[] = [];
    const text = new Int32Array(rows.length * 2);
    const from = new Int32Array(rows.length * 2);
    const to = new Int32Array(rows.length * 2);
    let long = "";
    let k = 0;
    const flush = () => {
      if (long !== "") texts.push(long);
      long = "";
    };
    const order = rows.map((_, i) => (layout.backwards ? rows.length - 1 - i : i));
    order.forEach((row, i) => {
      if (i % layout.run === 0) flush();
      for (let part = 0; part < 2; part++) {
        const value = (rows[row] as [string, string])[part] as string;
        const p = row * 2 + part;
        if (layout.alone !== undefined && k++ % layout.alone === 0) {
          flush();
          texts.push(value);
          [text[p], from[p], to[p]] = [texts.length - 1, 0, value.length];
          continue;
        }
        if (long !== "") long += layout.between;
        [text[p], from[p], to[p]] = [texts.length, long.length, long.length + value.length];
        long += value;
      }
    });
    flush();
    // An empty part may point anywhere in a text.
    for (let p = 0; p < text.length; p++) if (from[p] === to[p]) [text[p], from[p], to[p]] = [0, 0, 0];
    return { count: rows.length, parts: 2, texts, text, from, to };
  }

  const LAYOUTS: [string, Layout][] = [
    ["one long text", { run: Number.MAX_SAFE_INTEGER, between: "" }],
    ["long texts of a few rows", { run: 5, between: "" }],
    ["texts apart by a letter", { run: 7, between: "q" }],
    ["texts apart by a wide character", { run: 7, between: "è" }],
    ["some texts in strings of their own", { run: 9, between: "", alone: 4 }],
    ["rows out of order", { run: 6, between: "", backwards: true }],
    ["rows out of order in one long text", { run: Number.MAX_SAFE_INTEGER, between: "", backwards: true }],
  ];
  const OPTIONS: [string, SearchIndexOptions][] = [
    ["words", { mode: "words" }],
    ["words, in Turkish", { mode: "words", locale: "tr" }],
    ["words, folded otherwise", { mode: "words", normalize: (t) => t.toUpperCase() }],
    ["whole", { mode: "whole" }],
  ];
  // Which pairs the rows repeat: a capital that lower-cases longer ("İ") keeps its whole long text from
  // being folded at once, and so every row of that text is folded on its own.
  const CONTENTS: [string, [string, string][]][] = [
    ["every kind of text", PAIRS],
    ["no text lengthened by folding", PAIRS.filter(([name]) => !name.includes("İ"))],
  ];
  const answers = (index: ReturnType<typeof createSearchIndex>) =>
    QUERIES.map((q) => [q, [...index.search(q)]]);

  describe.each(
    CONTENTS.flatMap(([content, pairs]) =>
      LAYOUTS.map(([layout, how]) => [`${content}, laid out as ${layout}`, pairs, how] as const),
    ),
  )("%s", (_case, pairs, layout) => {
    const rows = (n: number) =>
      Array.from({ length: n }, (_, i) => pairs[i % pairs.length] as [string, string]);

    it("joins each row's parts by a blank", () => {
      const written = rows(40);
      const parts = partsOf(written, layout);
      expect(written.map((_, row) => joinedParts(parts, row))).toEqual(written.map((r) => r.join(" ")));
    });

    it.each(OPTIONS)("answers in %s mode as the joined texts do", (_options, options) => {
      const written = rows(60);
      const joined = written.map((r) => r.join(" "));
      expect(answers(createSearchIndex(partsOf(written, layout), options))).toEqual(
        answers(createSearchIndex(joined.length, (i) => joined[i] as string, options)),
      );
    });

    it("answers as the joined texts do before and after a background build ends", async () => {
      vi.useFakeTimers();
      try {
        const written = rows(10_000);
        const joined = written.map((r) => r.join(" "));
        const eager = answers(
          createSearchIndex(joined.length, (i) => joined[i] as string, { mode: "words" }),
        );
        const background = createSearchIndex(partsOf(written, layout), { mode: "words", background: true });
        expect(answers(background)).toEqual(eager);
        await vi.runAllTimersAsync();
        expect(answers(background)).toEqual(eager);
      } finally {
        vi.useRealTimers();
      }
    });
  });

  it("rejects a count it cannot index", () => {
    const parts: TextParts = {
      count: -1,
      parts: 1,
      texts: [],
      text: new Int32Array(),
      from: new Int32Array(),
      to: new Int32Array(),
    };
    expect(() => createSearchIndex(parts)).toThrow(new RangeError("Invalid search row count"));
  });
});
