/** Rows are addressed with 32-bit integers. */
export const MAX_SEARCH_ROWS = 2147483647;

export interface SearchIndexOptions {
  locale?: string;
  /** Replaces the default folding of row texts and queries. */
  normalize?: (text: string) => string;
  /** "whole": a row matches when its text starts with the query; "words": every query word starts a word. */
  mode?: "whole" | "words";
  /**
   * Words mode: the sorted words are built after creation, a slice of rows at a time between other work,
   * and queries scan the folded rows until then (same rows, same order). A long lookup is then searchable
   * as soon as its rows are folded.
   */
  background?: boolean;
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

// The engine's own scan: a loop of ours over each character of a long lookup costs more than the folding.
const NOT_ASCII = /[\u0080-\uffff]/;

function isAscii(text: string): boolean {
  return !NOT_ASCII.test(text);
}

/**
 * Entries sorted by text, ties by row; `position[entry]` is the entry's place in that order, `sorted` the
 * distinct texts in order and `starts[r]` the place of the first entry of `sorted[r]`. Only the distinct
 * texts are sorted, by the engine's own string order (code units, as `<` compares them), and the entries are
 * then counted into their text's place in entry order: entries are made in row order, so ties stay in row
 * order. Many entries share a word, and a sort without a comparator function is far quicker. `textIds[entry]`
 * is the entry's text's place in `distinct` (first seen first), and `ids` maps each text to it.
 */
function sortEntries(
  distinct: readonly string[],
  ids: ReadonlyMap<string, number>,
  textIds: Int32Array,
  rows: Int32Array,
) {
  const entries = textIds.length;
  const sorted = [...distinct].sort();
  const rankOf = new Int32Array(distinct.length);
  sorted.forEach((text, r) => (rankOf[ids.get(text) as number] = r));
  const ranks = new Int32Array(entries);
  const next = new Int32Array(sorted.length + 1);
  for (let entry = 0; entry < entries; entry++) {
    const r = rankOf[textIds[entry] as number] as number;
    ranks[entry] = r;
    next[r + 1] = (next[r + 1] as number) + 1;
  }
  for (let r = 1; r <= sorted.length; r++) next[r] = (next[r] as number) + (next[r - 1] as number);
  const starts = next.slice();
  const sortedRows = new Int32Array(entries);
  const position = new Int32Array(entries);
  for (let entry = 0; entry < entries; entry++) {
    const r = ranks[entry] as number;
    const pos = next[r] as number;
    next[r] = pos + 1;
    position[entry] = pos;
    sortedRows[pos] = rows[entry] as number;
  }
  return { sorted, starts, sortedRows, position };
}

/** Entries (a text and its row) gathered in row order, each text numbered once as it is first seen. */
class EntryList {
  readonly ids = new Map<string, number>();
  readonly distinct: string[] = [];
  // The last row that had each distinct text, so that a row's repeated word makes one entry.
  readonly #lastRow: number[] = [];
  #textIds: Int32Array;
  #rows: Int32Array;
  length = 0;

  constructor(capacity: number) {
    this.#textIds = new Int32Array(Math.max(16, capacity));
    this.#rows = new Int32Array(this.#textIds.length);
  }

  /** Adds the entry; `once`: not when the row already has the text. */
  add(text: string, row: number, once: boolean): void {
    let id = this.ids.get(text);
    if (id === undefined) {
      id = this.distinct.length;
      this.distinct.push(text);
      this.ids.set(text, id);
      this.#lastRow.push(-1);
    } else if (once && this.#lastRow[id] === row) {
      return;
    }
    this.#lastRow[id] = row;
    if (this.length === this.#textIds.length) {
      const grown = new Int32Array(this.length * 2);
      grown.set(this.#textIds);
      this.#textIds = grown;
      const grownRows = new Int32Array(this.length * 2);
      grownRows.set(this.#rows);
      this.#rows = grownRows;
    }
    this.#textIds[this.length] = id;
    this.#rows[this.length] = row;
    this.length++;
  }

  get textIds(): Int32Array {
    return this.#textIds.subarray(0, this.length);
  }

  get rows(): Int32Array {
    return this.#rows.subarray(0, this.length);
  }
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

/** Rows of the words index tokenised per slice of this many, when built in the background. */
const BACKGROUND_SLICE_ROWS = 4096;

/** Sorted entries of folded texts; `rowStart` (words mode) the first entry of each row. */
function sortedIndex(count: number, entries: EntryList, rowStart: Int32Array | undefined) {
  const { sorted, starts, sortedRows, position } = sortEntries(
    entries.distinct,
    entries.ids,
    entries.textIds,
    entries.rows,
  );
  // The entries of the texts that start with `word`: those of a run of the sorted distinct texts.
  const range = (word: string): [number, number] => {
    const lo = firstFailing(0, sorted.length, (r) => (sorted[r] as string) < word);
    const hi = firstFailing(lo, sorted.length, (r) => (sorted[r] as string).startsWith(word));
    return [starts[lo] as number, starts[hi] as number];
  };
  const whole = (query: string): Int32Array => {
    const [lo, hi] = range(query);
    return sortedRows.slice(lo, hi);
  };
  const words = (query: string): Int32Array => {
    const ranges = query.split(BLANKS).map(range);
    ranges.sort((a, b) => a[1] - a[0] - (b[1] - b[0]));
    const [smallest, ...others] = ranges as [[number, number], ...[number, number][]];
    const candidates = [...new Set(sortedRows.subarray(smallest[0], smallest[1]))].sort((a, b) => a - b);
    const rows = rowStart as Int32Array;
    const result = candidates.filter((row) =>
      others.every(([lo, hi]) => {
        for (let entry = rows[row] as number; entry < (rows[row + 1] as number); entry++) {
          const pos = position[entry] as number;
          if (pos >= lo && pos < hi) return true;
        }
        return false;
      }),
    );
    return Int32Array.from(result);
  };
  return rowStart === undefined ? whole : words;
}

/** The entries of the words of folded rows, added a slice of rows at a time. */
class WordEntries {
  readonly entries: EntryList;
  readonly rowStart: Int32Array;
  next = 0;

  constructor(readonly folded: readonly string[]) {
    this.entries = new EntryList(folded.length);
    this.rowStart = new Int32Array(folded.length + 1);
  }

  /** Adds the words of up to `rows` more rows; whether every row is in. */
  add(rows: number): boolean {
    const end = Math.min(this.folded.length, this.next + rows);
    for (let row = this.next; row < end; row++) {
      this.rowStart[row] = this.entries.length;
      for (const word of (this.folded[row] as string).split(BLANKS))
        if (word !== "") this.entries.add(word, row, true);
    }
    this.next = end;
    this.rowStart[end] = this.entries.length;
    return end === this.folded.length;
  }
}

/** The rows where every query word starts a word of the folded text, in row order, by scanning them. */
function scanWords(folded: readonly string[], query: string): Int32Array {
  const tests = query
    .split(BLANKS)
    .map((word) => new RegExp(`(?:^|\\s)${word.replace(/[\\^$.*+?()[\]{}|/-]/g, "\\$&")}`));
  // Plain loops: a search scans every row of a long lookup, and a callback per row costs more than its test.
  const rows: number[] = [];
  for (let row = 0; row < folded.length; row++) {
    const text = folded[row] as string;
    let all = true;
    for (let k = 0; all && k < tests.length; k++) all = (tests[k] as RegExp).test(text);
    if (all) rows.push(row);
  }
  return Int32Array.from(rows);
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
  const allRows = new Int32Array(count);
  for (let row = 0; row < count; row++) allRows[row] = row;
  let find: (query: string) => Int32Array;
  if (options.mode !== "words") {
    const entries = new EntryList(count);
    for (let row = 0; row < count; row++) entries.add(fold(textOf(row)), row, false);
    find = sortedIndex(count, entries, undefined);
  } else {
    const folded = new Array<string>(count);
    for (let row = 0; row < count; row++) folded[row] = fold(textOf(row));
    const words = new WordEntries(folded);
    if (options.background && count > BACKGROUND_SLICE_ROWS) {
      find = (query) => scanWords(folded, query);
      const slice = (): void => {
        if (!words.add(BACKGROUND_SLICE_ROWS)) return void setTimeout(slice, 0);
        find = sortedIndex(count, words.entries, words.rowStart);
      };
      setTimeout(slice, 0);
    } else {
      words.add(count);
      find = sortedIndex(count, words.entries, words.rowStart);
    }
  }

  return Object.freeze({
    count,
    search: (text: string): Int32Array => {
      const query = fold(text).trim();
      return query === "" ? allRows : find(query);
    },
  });
}
