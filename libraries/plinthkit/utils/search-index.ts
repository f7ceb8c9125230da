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

/**
 * Row texts kept as ranges of a few long strings, as a reader decodes the texts of a message: row r's text
 * is its `parts` ranges joined by a blank, range p = r * parts + k being code units [from[p], to[p]) of
 * texts[text[p]].
 */
export interface TextParts {
  readonly count: number;
  readonly parts: number;
  readonly texts: readonly string[];
  readonly text: Int32Array;
  readonly from: Int32Array;
  readonly to: Int32Array;
}

/** Part `p` of `parts` (row p / parts.parts's part p % parts.parts) as a string. */
export const partText = (parts: TextParts, p: number): string =>
  (parts.texts[parts.text[p] as number] as string).slice(parts.from[p], parts.to[p]);

/** Row `row` of `parts`: its ranges joined by a blank. */
export function joinedParts(parts: TextParts, row: number): string {
  let joined = "";
  for (let k = 0, p = row * parts.parts; k < parts.parts; k++, p++) {
    const text = partText(parts, p);
    joined = k === 0 ? text : `${joined} ${text}`;
  }
  return joined;
}

const COMBINING_MARK = /\p{M}/gu;
const BLANKS = /\s+/;
const ASCII_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/** Whether the locale lower-cases "A"-"Z" to "a"-"z", as the engine's plain lower-casing does. */
const lowersAsciiPlainly = (locale?: string): boolean =>
  ASCII_UPPER.toLocaleLowerCase(locale) === ASCII_UPPER.toLowerCase();

/** Case and accent folding, so that "Città" and "citta" compare equal. */
export function createFolder(locale?: string): (text: string) => string {
  const plainAscii = lowersAsciiPlainly(locale);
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

  constructor(
    readonly count: number,
    readonly folded: (row: number) => string,
  ) {
    this.entries = new EntryList(count);
    this.rowStart = new Int32Array(count + 1);
  }

  /** Adds the words of up to `rows` more rows; whether every row is in. */
  add(rows: number): boolean {
    const end = Math.min(this.count, this.next + rows);
    for (let row = this.next; row < end; row++) {
      this.rowStart[row] = this.entries.length;
      for (const word of this.folded(row).split(BLANKS)) if (word !== "") this.entries.add(word, row, true);
    }
    this.next = end;
    this.rowStart[end] = this.entries.length;
    return end === this.count;
  }
}

const REGEXP_SPECIAL = /[\\^$.*+?()[\]{}|/-]/g;
const literal = (word: string): string => word.replace(REGEXP_SPECIAL, "\\$&");

/** The rows where every query word starts a word of the folded text, in row order, by scanning them. */
function scanWords(folded: readonly string[], query: string): Int32Array {
  const tests = query.split(BLANKS).map((word) => new RegExp(`(?:^|\\s)${literal(word)}`));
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

const WIDE = /[\u0080-\uffff]/g;
const SPACE = /\s/;

/** A long text folded whole, when that keeps every code unit in its place (lower-casing lengthens "İ"). */
function foldedWhole(text: string): string | undefined {
  const lower = text.toLowerCase();
  return lower.length === text.length ? lower : undefined;
}

/**
 * The folded texts of rows given as parts in reading order (each long text's non-empty ranges one after
 * another, the texts in turn). A long text is folded whole; a row whose parts are ASCII ranges of such
 * texts is then its ranges of the folded text, since ASCII letters fold alike anywhere, and any other row is
 * folded on its own. A search scans the folded texts once per query word instead of a text per row.
 */
class FoldedParts {
  readonly #parts: TextParts;
  readonly #folded: (string | undefined)[];
  readonly #plain: Uint8Array;
  // The rows folded on their own, in row order, and their folded texts.
  readonly #ownRows: Int32Array;
  readonly #ownTexts: string[] = [];
  // The non-empty parts in reading order, their starts, and each text's run of them.
  readonly #order: Int32Array;
  readonly #starts: Int32Array;
  readonly #first: Int32Array;
  readonly #end: Int32Array;

  /** The folded parts, or undefined when the parts are not in reading order. */
  static of(parts: TextParts, fold: (text: string) => string): FoldedParts | undefined {
    const { text, from, to } = parts;
    const total = parts.count * parts.parts;
    const order = new Int32Array(total);
    let n = 0;
    for (let p = 0; p < total; p++) {
      if ((from[p] as number) >= (to[p] as number)) continue;
      if (n > 0) {
        const last = order[n - 1] as number;
        const t = text[p] as number;
        const before = text[last] as number;
        if (t < before || (t === before && (from[p] as number) < (to[last] as number))) return undefined;
      }
      order[n++] = p;
    }
    return new FoldedParts(parts, fold, order.subarray(0, n));
  }

  private constructor(parts: TextParts, fold: (text: string) => string, order: Int32Array) {
    const { text, from, to } = parts;
    this.#parts = parts;
    this.#order = order;
    this.#starts = new Int32Array(order.length);
    this.#first = new Int32Array(parts.texts.length);
    this.#end = new Int32Array(parts.texts.length);
    // A long text met again (after a text decoded on its own) is folded once.
    const wholes = new Map<string, string | undefined>();
    this.#folded = parts.texts.map((long) => {
      if (!wholes.has(long)) wholes.set(long, foldedWhole(long));
      return wholes.get(long);
    });
    this.#plain = new Uint8Array(parts.count).fill(1);
    let wideAt = -1;
    for (let i = 0; i < order.length; i++) {
      const p = order[i] as number;
      const t = text[p] as number;
      const start = from[p] as number;
      this.#starts[i] = start;
      if (i === 0 || t !== text[order[i - 1] as number]) {
        this.#first[t] = i;
        wideAt = -1;
      }
      this.#end[t] = i + 1;
      const long = parts.texts[t] as string;
      if (this.#folded[t] === undefined) {
        this.#plain[(p / parts.parts) | 0] = 0;
        continue;
      }
      // The next character past ASCII from the part's start on, found again only once passed.
      if (wideAt < start) {
        WIDE.lastIndex = start;
        const found = WIDE.exec(long);
        wideAt = found === null ? long.length : found.index;
      }
      if (wideAt < (to[p] as number)) this.#plain[(p / parts.parts) | 0] = 0;
    }
    const own: number[] = [];
    for (let row = 0; row < parts.count; row++)
      if (this.#plain[row] === 0) {
        own.push(row);
        this.#ownTexts.push(fold(joinedParts(parts, row)));
      }
    this.#ownRows = Int32Array.from(own);
  }

  /** The folded text of `row`: its parts, folded, joined by a blank. */
  row(row: number): string {
    if (this.#plain[row] === 0) {
      const own = this.#ownRows;
      let lo = 0;
      let hi = own.length;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if ((own[mid] as number) < row) lo = mid + 1;
        else hi = mid;
      }
      return this.#ownTexts[lo] as string;
    }
    const { parts, text, from, to } = this.#parts;
    let joined = "";
    for (let k = 0, p = row * parts; k < parts; k++, p++) {
      const part = (from[p] as number) < (to[p] as number) ? (this.#folded[text[p] as number] as string) : "";
      joined = k === 0 ? part.slice(from[p], to[p]) : `${joined} ${part.slice(from[p], to[p])}`;
    }
    return joined;
  }

  /** The rows where every query word starts a word of the folded text, in row order. */
  scan(query: string): Int32Array {
    const words = query.split(BLANKS);
    const count = this.#parts.count;
    // A row's number of the query's words found so far, in order: the count only grows by the next word.
    const found = new Int32Array(count);
    words.forEach((word, w) => {
      const starts = new RegExp(`(?:^|\\s)${literal(word)}`);
      const own = this.#ownRows;
      for (let i = 0; i < own.length; i++) {
        const row = own[i] as number;
        if (found[row] === w && starts.test(this.#ownTexts[i] as string)) found[row] = w + 1;
      }
      this.#folded.forEach((folded, t) => {
        if (folded !== undefined) this.#scanText(folded, t, word, found, w);
      });
    });
    const rows: number[] = [];
    for (let row = 0; row < count; row++) if (found[row] === words.length) rows.push(row);
    return Int32Array.from(rows);
  }

  /**
   * Counts `word` for the plain rows with a part of long text `t` where it starts a word and ends within the
   * part, when they have the `w` words before it.
   */
  #scanText(folded: string, t: number, word: string, found: Int32Array, w: number): void {
    const { parts, from, to } = this.#parts;
    const order = this.#order;
    const starts = this.#starts;
    const first = this.#first[t] as number;
    const end = this.#end[t] as number;
    // Every place of the word, overlapping ones too: only some of them start a word.
    for (let at = first < end ? folded.indexOf(word) : -1; at >= 0; at = folded.indexOf(word, at + 1)) {
      // The last part of the text that starts at or before the place.
      let lo = first;
      let hi = end;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if ((starts[mid] as number) <= at) lo = mid + 1;
        else hi = mid;
      }
      if (lo === first) continue;
      const p = order[lo - 1] as number;
      const row = (p / parts) | 0;
      if (found[row] !== w || this.#plain[row] === 0 || at + word.length > (to[p] as number)) continue;
      if (at === from[p] || SPACE.test(folded.charAt(at - 1))) found[row] = w + 1;
    }
  }
}

function checkCount(count: number): void {
  if (!Number.isSafeInteger(count) || count < 0 || count > MAX_SEARCH_ROWS)
    throw new RangeError("Invalid search row count");
}

/** A sorted index of folded row texts answering prefix queries by binary search. */
export function createSearchIndex(
  count: number,
  textOf: (row: number) => string,
  options?: SearchIndexOptions,
): SearchIndex;
/**
 * The index of rows given as parts, as `createSearchIndex(parts.count, (row) => joinedParts(parts, row))`
 * answers. In words mode with the default folding (and a locale that lower-cases ASCII plainly) the long
 * texts are folded whole, and until the sorted words are built a search scans them.
 */
export function createSearchIndex(parts: TextParts, options?: SearchIndexOptions): SearchIndex;
export function createSearchIndex(
  countOrParts: number | TextParts,
  textOfOrOptions?: ((row: number) => string) | SearchIndexOptions,
  maybeOptions?: SearchIndexOptions,
): SearchIndex {
  if (typeof countOrParts === "number")
    return indexOf(countOrParts, textOfOrOptions as (row: number) => string, maybeOptions ?? {});
  const parts = countOrParts;
  const options = (textOfOrOptions ?? {}) as SearchIndexOptions;
  checkCount(parts.count);
  const joined = (row: number): string => joinedParts(parts, row);
  if (options.mode !== "words" || options.normalize !== undefined || !lowersAsciiPlainly(options.locale))
    return indexOf(parts.count, joined, options);
  const fold = createFolder(options.locale);
  const folded = FoldedParts.of(parts, fold);
  if (folded === undefined) return indexOf(parts.count, joined, options);
  return wordsIndex(
    parts.count,
    (row) => folded.row(row),
    (query) => folded.scan(query),
    fold,
    options,
  );
}

function indexOf(count: number, textOf: (row: number) => string, options: SearchIndexOptions): SearchIndex {
  checkCount(count);
  const fold = options.normalize ?? createFolder(options.locale);
  if (options.mode === "words") {
    const folded = new Array<string>(count);
    for (let row = 0; row < count; row++) folded[row] = fold(textOf(row));
    return wordsIndex(
      count,
      (row) => folded[row] as string,
      (query) => scanWords(folded, query),
      fold,
      options,
    );
  }
  const entries = new EntryList(count);
  for (let row = 0; row < count; row++) entries.add(fold(textOf(row)), row, false);
  return frozenIndex(count, fold, sortedIndex(count, entries, undefined));
}

/** Words mode over folded rows: the sorted words at once, or in the background with `scan` until then. */
function wordsIndex(
  count: number,
  folded: (row: number) => string,
  scan: (query: string) => Int32Array,
  fold: (text: string) => string,
  options: SearchIndexOptions,
): SearchIndex {
  const words = new WordEntries(count, folded);
  if (!options.background || count <= BACKGROUND_SLICE_ROWS) {
    words.add(count);
    return frozenIndex(count, fold, sortedIndex(count, words.entries, words.rowStart));
  }
  let find = scan;
  const slice = (): void => {
    if (!words.add(BACKGROUND_SLICE_ROWS)) return void setTimeout(slice, 0);
    find = sortedIndex(count, words.entries, words.rowStart);
  };
  setTimeout(slice, 0);
  return frozenIndex(count, fold, (query) => find(query));
}

function frozenIndex(count: number, fold: (text: string) => string, find: (query: string) => Int32Array) {
  const allRows = new Int32Array(count);
  for (let row = 0; row < count; row++) allRows[row] = row;
  return Object.freeze({
    count,
    search: (text: string): Int32Array => {
      const query = fold(text).trim();
      return query === "" ? allRows : find(query);
    },
  });
}
