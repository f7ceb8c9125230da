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

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/**
 * Entries sorted by text, ties by row; `position[entry]` is the entry's place in that order. Entries are made
 * in row order and the sort is stable, so comparing texts alone keeps ties in row order.
 */
function sortEntries(texts: readonly string[], rows: Int32Array) {
  const order = Array.from({ length: texts.length }, (_, i) => i);
  order.sort((a, b) => compareText(texts[a] as string, texts[b] as string));
  const sortedTexts = order.map((entry) => texts[entry] as string);
  const sortedRows = Int32Array.from(order, (entry) => rows[entry] as number);
  const position = new Int32Array(texts.length);
  order.forEach((entry, pos) => (position[entry] = pos));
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
