/** Rows are addressed with 32-bit integers. */
export const MAX_SEARCH_ROWS = 2147483647;

export interface SearchIndexOptions {
  locale?: string;
  /** Replaces the default folding of row texts and queries. */
  normalize?: (text: string) => string;
  /** "whole": a row matches when its text starts with the query; "words": every query word starts a word. */
  mode?: "whole" | "words";
}

export interface SearchIndex {
  readonly count: number;
  search(text: string): Int32Array;
}

const COMBINING_MARK = /\p{M}/gu;
const BLANKS = /\s+/;
const ASCII_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/** Case and accent folding, so that "Città" and "citta" compare equal. */
export function createFolder(locale?: string): (text: string) => string {
  const plainAscii = ASCII_UPPER.toLocaleLowerCase(locale) === ASCII_UPPER.toLowerCase();
  return (text) => {
    if (isAscii(text)) return plainAscii ? text.toLowerCase() : text.toLocaleLowerCase(locale);
    return text.toLocaleLowerCase(locale).normalize("NFD").replace(COMBINING_MARK, "");
  };
}

function isAscii(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 127) return false;
  return true;
}

/**
 * Entries sorted by text, ties by row; `position[entry]` is the entry's place in that order. Only the distinct
 * texts are sorted, by the engine's own string order (code units, as `<` compares them), and the entries are
 * then counted into their text's place in entry order: entries are made in row order, so ties stay in row
 * order. Many entries share a word, and a sort without a comparator function is far quicker.
 */
function sortEntries(texts: readonly string[], rows: Int32Array) {
  const rank = new Map<string, number>();
  for (const text of texts) rank.set(text, 0);
  const distinct = [...rank.keys()].sort();
  distinct.forEach((text, i) => rank.set(text, i));
  const ranks = new Int32Array(texts.length);
  const next = new Int32Array(distinct.length + 1);
  texts.forEach((text, entry) => {
    const r = rank.get(text) as number;
    ranks[entry] = r;
    next[r + 1] = (next[r + 1] as number) + 1;
  });
  for (let r = 1; r <= distinct.length; r++) next[r] = (next[r] as number) + (next[r - 1] as number);
  const sortedTexts = new Array<string>(texts.length);
  const sortedRows = new Int32Array(texts.length);
  const position = new Int32Array(texts.length);
  for (let entry = 0; entry < texts.length; entry++) {
    const r = ranks[entry] as number;
    const pos = next[r] as number;
    next[r] = pos + 1;
    position[entry] = pos;
    sortedRows[pos] = rows[entry] as number;
    sortedTexts[pos] = texts[entry] as string;
  }
  return { sortedTexts, sortedRows, position };
}

/** The first position in [lo, hi) where `test` turns false; `test` must hold on a prefix of the range. */
function firstFailing(lo: number, hi: number, test: (pos: number) => boolean): number {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (test(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** A sorted index of folded row texts answering prefix queries by binary search. */
export function createSearchIndex(
  count: number,
  textOf: (row: number) => string,
  options: SearchIndexOptions = {},
): SearchIndex {
  if (!Number.isSafeInteger(count) || count < 0 || count > MAX_SEARCH_ROWS)
    throw new RangeError("Invalid search row count");
  const fold = options.normalize ?? createFolder(options.locale);
  const words = options.mode === "words";
  const texts: string[] = [];
  const entryRows: number[] = [];
  const rowStart = words ? new Int32Array(count + 1) : undefined;
  for (let row = 0; row < count; row++) {
    const text = fold(textOf(row));
    if (rowStart) {
      rowStart[row] = texts.length;
      for (const word of new Set(text.split(BLANKS)))
        if (word !== "") {
          texts.push(word);
          entryRows.push(row);
        }
    } else {
      texts.push(text);
      entryRows.push(row);
    }
  }
  if (rowStart) rowStart[count] = texts.length;
  const { sortedTexts, sortedRows, position } = sortEntries(texts, Int32Array.from(entryRows));
  const allRows = new Int32Array(count).map((_, i) => i);

  const range = (word: string): [number, number] => {
    const lo = firstFailing(0, sortedTexts.length, (pos) => (sortedTexts[pos] as string) < word);
    const hi = firstFailing(lo, sortedTexts.length, (pos) => (sortedTexts[pos] as string).startsWith(word));
    return [lo, hi];
  };

  const searchWords = (query: string): Int32Array => {
    const ranges = query.split(BLANKS).map(range);
    ranges.sort((a, b) => a[1] - a[0] - (b[1] - b[0]));
    const [smallest, ...others] = ranges as [[number, number], ...[number, number][]];
    const candidates = [...new Set(sortedRows.subarray(smallest[0], smallest[1]))].sort((a, b) => a - b);
    const starts = rowStart as Int32Array;
    const result = candidates.filter((row) =>
      others.every(([lo, hi]) => {
        for (let entry = starts[row] as number; entry < (starts[row + 1] as number); entry++) {
          const pos = position[entry] as number;
          if (pos >= lo && pos < hi) return true;
        }
        return false;
      }),
    );
    return Int32Array.from(result);
  };

  return Object.freeze({
    count,
    search: (text: string): Int32Array => {
      const query = fold(text).trim();
      if (query === "") return allRows;
      if (words) return searchWords(query);
      const [lo, hi] = range(query);
      return sortedRows.slice(lo, hi);
    },
  });
}
