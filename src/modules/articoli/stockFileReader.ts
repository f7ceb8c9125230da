import { read, type CellObject, type WorkBook } from "@e965/xlsx";
// The decimal parser itself, not the toolkit's index: this module runs in a worker that has no page.
import { bigintCodec } from "../../../libraries/plinthkit/decimals/fixed-decimal-codec";
import {
  createFixedDecimalFormatter,
  parseFixedDecimal,
} from "../../../libraries/plinthkit/decimals/fixed-decimal-formatter";
import { locationHeaderLookup, normaliseText, type VisibleLocation } from "./LocationQuantitiesField";

export const INVALID_FILE_MESSAGE = "File non valido";
export const HEADER_MESSAGE =
  "Il file deve avere una riga per articolo e una colonna per ogni ubicazione visibile";
export const DUPLICATE_LOCATIONS_MESSAGE = "Il file contiene ubicazioni duplicate o mancanti";
export const UNKNOWN_LOCATION_PREFIX = "Ubicazione non riconosciuta: ";

/** What the reader needs besides the file: the session's quantity scale, the locations and the articles. */
export interface StockFileContext {
  readonly quantityScale: number;
  readonly locations: readonly VisibleLocation[];
  /** Every article as [id, code], in the lookup's order. */
  readonly articles: readonly (readonly [number, string])[];
}

/**
 * The context as it crosses to the worker: the articles' ids in one array and their codes in one text,
 * the i-th code ending at `codeEnds[i]`. A hundred thousand pairs of a number and a text cost the page
 * a structured clone of some hundred milliseconds, during which it draws nothing; these cost a copy.
 */
export interface PackedStockFileContext {
  readonly quantityScale: number;
  readonly locations: readonly VisibleLocation[];
  readonly articleIds: Int32Array;
  readonly codes: string;
  readonly codeEnds: Int32Array;
}

export function packStockFileContext(context: StockFileContext): PackedStockFileContext {
  const { articles } = context;
  const articleIds = new Int32Array(articles.length);
  const codeEnds = new Int32Array(articles.length);
  const texts = new Array<string>(articles.length);
  let end = 0;
  articles.forEach(([id, code], i) => {
    articleIds[i] = id;
    texts[i] = code;
    end += code.length;
    codeEnds[i] = end;
  });
  return {
    quantityScale: context.quantityScale,
    locations: context.locations,
    articleIds,
    codes: texts.join(""),
    codeEnds,
  };
}

export function unpackStockFileContext(packed: PackedStockFileContext): StockFileContext {
  const articles = new Array<readonly [number, string]>(packed.articleIds.length);
  let start = 0;
  packed.articleIds.forEach((id, i) => {
    const end = packed.codeEnds[i] ?? start;
    articles[i] = [id, packed.codes.slice(start, end)];
    start = end;
  });
  return { quantityScale: packed.quantityScale, locations: packed.locations, articles };
}

/**
 * The rows of a read file, packed for the trip out of the worker: the article of row r is
 * `articleIds[r]`, its count at the l-th visible location `quantities[r * locations + l]`, or, for a
 * count beyond 64 bits (which the grid's check refuses at save), the one `oversized` gives for that index.
 */
export interface StockFileRows {
  readonly articleIds: Int32Array;
  readonly quantities: BigInt64Array;
  readonly oversized: readonly (readonly [number, bigint])[];
}

const LARGEST_PACKED = 2n ** 63n - 1n;

export type StockFileResult =
  { readonly ok: true; readonly rows: StockFileRows } | { readonly ok: false; readonly message: string };

/** A failure whose message is meant for the user. */
class StockFileError extends Error {}

const MAX_EXACT_NUMBER = Number.MAX_SAFE_INTEGER;
// Text files hold no control characters besides tab, line feed, carriage return and form feed.
const TEXT_CONTROLS = new Set([0x09, 0x0a, 0x0c, 0x0d]);

/** Spreadsheet containers SheetJS reads, by their first bytes: zip (xlsx, ods) and compound files (xls). */
function isContainer(bytes: Uint8Array): boolean {
  const starts = (...prefix: number[]): boolean => prefix.every((byte, i) => bytes[i] === byte);
  return starts(0x50, 0x4b, 0x03, 0x04) || starts(0xd0, 0xcf, 0x11, 0xe0);
}

// SheetJS takes any other bytes as text: an image or random bytes must not pass as a one-column sheet.
function looksLikeText(bytes: Uint8Array): boolean {
  for (const byte of bytes) if (byte < 0x20 && !TEXT_CONTROLS.has(byte)) return false;
  return true;
}

// Text files are UTF-8, with or without a byte-order mark, or else the Windows code page Excel writes.
function decodeText(bytes: Uint8Array): string {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

function readWorkbook(bytes: Uint8Array): WorkBook {
  // Text read raw keeps "1,5" a text for the Italian parser; dense rows let a sheet that declares a
  // huge range cost only the cells it has.
  const options = {
    dense: true,
    raw: true,
    cellText: false,
    cellHTML: false,
    cellNF: false,
    cellDates: false,
    sheets: 0,
  } as const;
  if (isContainer(bytes)) return read(bytes, { ...options, type: "array" });
  if (!looksLikeText(bytes)) throw new StockFileError(INVALID_FILE_MESSAGE);
  return read(decodeText(bytes), { ...options, type: "string" });
}

type Row = readonly (CellObject | null | undefined)[];

/** A file's first sheet as read: the rows that have a cell, each with its 0-based index in the sheet. */
export type StockSheet = readonly (readonly [number, Row])[];

export type StockSheetResult =
  { readonly ok: true; readonly sheet: StockSheet } | { readonly ok: false; readonly message: string };

/** The rows that have at least one cell, with their 0-based index in the sheet. */
function presentRows(data: readonly (Row | null | undefined)[]): [number, Row][] {
  const rows: [number, Row][] = [];
  data.forEach((row, index) => {
    if (row && row.some((cell) => cell !== null && cell !== undefined && hasContent(cell)))
      rows.push([index, row]);
  });
  return rows;
}

const hasContent = (cell: CellObject): boolean =>
  cell.v !== undefined || cell.t === "e" || cell.f !== undefined;

// Plain digits: most counts, read without the general decimal parser, which costs some microseconds a
// cell (seconds over a file of a hundred thousand rows).
const WHOLE_TEXT = /^[0-9]+$/;

/** A number or a text at the session's scale, as the quantity inputs take it. */
function quantityParser(scale: number): (cell: CellObject | null | undefined) => bigint | null {
  const italian = createFixedDecimalFormatter(scale, "it-IT", bigintCodec);
  const unit = 10n ** BigInt(scale);
  return (cell) => {
    if (cell === null || cell === undefined || !hasContent(cell)) return 0n;
    if (cell.t === "n" && typeof cell.v === "number") {
      const value = cell.v;
      if (!Number.isFinite(value) || Math.abs(value) > MAX_EXACT_NUMBER) return null;
      if (Number.isInteger(value)) return BigInt(value) * unit;
      // Tiny numbers print with an exponent; twenty places hold every scale a session uses.
      const text = String(value);
      return parseFixedDecimal(/e/i.test(text) ? value.toFixed(20) : text, scale, bigintCodec);
    }
    if (cell.t === "s" && typeof cell.v === "string") {
      const text = cell.v.trim();
      if (text === "") return 0n;
      return WHOLE_TEXT.test(text) ? BigInt(text) * unit : italian.parse(text);
    }
    // Booleans, error cells, dates and formulas without a value are not counts.
    return null;
  };
}

// A numeric code cell (12345 typed in a spreadsheet) is its decimal text.
const codeText = (cell: CellObject | null | undefined): string =>
  cell === null || cell === undefined || cell.v === undefined ? "" : String(cell.v).trim();

/** The first sheet's rows that have a cell, each with its 0-based index in the sheet. */
function firstSheetRows(workbook: WorkBook): StockSheet {
  const name = workbook.SheetNames[0];
  const sheet = name === undefined ? undefined : workbook.Sheets[name];
  return presentRows((sheet?.["!data"] ?? []) as (Row | null | undefined)[]);
}

function readRows(rows: StockSheet, context: StockFileContext): StockFileRows {
  const locations = context.locations;

  const header = rows[0]?.[1] ?? [];
  const headerTexts: string[] = [];
  for (let c = 0; c < header.length; c++) {
    const cell = header[c];
    if (!cell || cell.t !== "s" || typeof cell.v !== "string") throw new StockFileError(HEADER_MESSAGE);
    headerTexts.push(cell.v);
  }
  if (headerTexts.length !== locations.length + 1 || normaliseText(headerTexts[0] ?? "") !== "codice")
    throw new StockFileError(HEADER_MESSAGE);

  const lookup = locationHeaderLookup(locations);
  // For each column after the code, the position of its location among the visible ones.
  const positions = new Map(locations.map((location, index) => [location.id, index]));
  const columnPosition: number[] = [];
  for (const text of headerTexts.slice(1)) {
    const id = lookup.get(normaliseText(text));
    if (id === undefined) throw new StockFileError(UNKNOWN_LOCATION_PREFIX + text);
    columnPosition.push(positions.get(id) ?? -1);
  }
  if (new Set(columnPosition).size !== locations.length)
    throw new StockFileError(DUPLICATE_LOCATIONS_MESSAGE);

  const articleOf = new Map<string, number>();
  for (const [id, code] of context.articles) articleOf.set(normaliseText(code), id);

  const parse = quantityParser(context.quantityScale);
  const body = rows.slice(1);
  const articleIds = new Int32Array(body.length);
  const quantities = new BigInt64Array(body.length * locations.length);
  const oversized: [number, bigint][] = [];
  const seen = new Set<number>();
  body.forEach(([index, row], r) => {
    // The sheet's own row number, which a blank row before it does not shift.
    const rowNumber = index + 1;
    const code = codeText(row[0]);
    const article = articleOf.get(normaliseText(code));
    if (article === undefined)
      throw new StockFileError(`Articolo non trovato alla riga ${rowNumber}: ${code}`);
    if (seen.has(article)) throw new StockFileError(`Articolo duplicato alla riga ${rowNumber}: ${code}`);
    seen.add(article);
    articleIds[r] = article;
    columnPosition.forEach((position, c) => {
      let quantity: bigint | null;
      try {
        quantity = parse(row[c + 1]);
      } catch {
        quantity = null;
      }
      if (quantity === null || quantity < 0n)
        throw new StockFileError(
          `Quantità non valida alla riga ${rowNumber}, colonna ${headerTexts[c + 1] ?? ""}`,
        );
      const at = r * locations.length + position;
      if (quantity > LARGEST_PACKED) oversized.push([at, quantity]);
      else quantities[at] = quantity;
    });
  });
  return { articleIds, quantities, oversized };
}

const failure = (error: unknown): { readonly ok: false; readonly message: string } => ({
  ok: false,
  message: error instanceof StockFileError ? error.message : INVALID_FILE_MESSAGE,
});

/**
 * Reads the first sheet of a spreadsheet file (xlsx, xls, csv), before the locations and the articles
 * it names are known; SheetJS's own failures, in English, become "File non valido".
 */
export function readStockSheet(bytes: Uint8Array): StockSheetResult {
  try {
    return { ok: true, sheet: firstSheetRows(readWorkbook(bytes)) };
  } catch (error) {
    return failure(error);
  }
}

/**
 * The stock count of a read sheet: a header "Codice" followed by one column per visible location,
 * then one row per article. Gives the rows or the message to show.
 */
export function stockSheetRows(sheet: StockSheetResult, context: StockFileContext): StockFileResult {
  if (!sheet.ok) return sheet;
  try {
    return { ok: true, rows: readRows(sheet.sheet, context) };
  } catch (error) {
    return failure(error);
  }
}

/** Reads a stock count from a spreadsheet file: its first sheet, then its rows. */
export const readStockFile = (bytes: Uint8Array, context: StockFileContext): StockFileResult =>
  stockSheetRows(readStockSheet(bytes), context);
