import type { Accessor, JSX } from "solid-js";

export type ExportKind = "string" | "number" | "money" | "boolean" | "quantity";
export type SortDirection = "ascending" | "descending";

/** What a cell factory receives about its row. */
export interface TableCellContext<T> {
  readonly row: Accessor<T>;
  readonly index: Accessor<number>;
  /** True while bound to a row of a shown, active table, and not a heading. */
  readonly active: Accessor<boolean>;
  readonly accordionOpen: Accessor<boolean>;
  readonly setAccordionOpen: (open: boolean) => void;
}

interface TableColumnBase<T> {
  title: string;
  cellClass?: string;
  style?: string | JSX.CSSProperties;
  noPadding?: boolean;
  align?: "center" | "right";
  sortable?: boolean;
  resizable?: boolean;
  /** @default 48 */
  minWidth?: number;
  maxWidth?: number;
  /** false keeps the column out of the clipped-text tooltip. */
  ellipsisTooltip?: boolean;
  exportData?: string | false | ((row: T, index: number) => unknown);
  exportKind?: ExportKind;
}

/** A column: exactly one of `data`, `text` or `createCell` says what its cells show. */
export type TableColumn<T> = TableColumnBase<T> &
  (
    | { data: keyof T & string; text?: never; createCell?: never }
    | { text: (row: T, index: number) => unknown; data?: never; createCell?: never }
    | { createCell: (cell: TableCellContext<T>) => JSX.Element; data?: never; text?: never }
  );

export type TableColumns<T> = Readonly<Record<string, TableColumn<T>>>;

/** One shown column: its order, visibility and width. */
export interface ColumnDisplayProps {
  key: string;
  hidden?: boolean;
  /** "120px", "10rem", or a positive number: a flexible share. */
  width?: string | number;
  /** Only for flexible widths. @default "0px" */
  minWidth?: string;
}

export const COLUMN_CONTENT_ERROR =
  "A table column requires exactly one data key, text reader or cell factory";

export type CellContent<T> =
  | { readonly kind: "cell"; readonly create: (cell: TableCellContext<T>) => JSX.Element }
  | { readonly kind: "text"; readonly read: (row: T, index: number) => unknown }
  | { readonly kind: "data"; readonly key: string };

export interface ColumnRenderer<T> {
  readonly id: string;
  readonly hidden: boolean;
  readonly className: string;
  readonly style: string | JSX.CSSProperties | undefined;
  readonly content: CellContent<T>;
}

/** The content a column declares, or the type error when it declares none or several. */
export function columnContent<T>(column: TableColumn<T>): CellContent<T> {
  const loose = column as { data?: unknown; text?: unknown; createCell?: unknown };
  const present = [loose.data, loose.text, loose.createCell].filter((part) => part !== undefined);
  if (present.length !== 1) throw new TypeError(COLUMN_CONTENT_ERROR);
  if (typeof loose.data === "string") return { kind: "data", key: loose.data };
  if (typeof loose.text === "function")
    return { kind: "text", read: loose.text as (row: T, i: number) => unknown };
  if (typeof loose.createCell === "function")
    return { kind: "cell", create: loose.createCell as (cell: TableCellContext<T>) => JSX.Element };
  throw new TypeError(COLUMN_CONTENT_ERROR);
}

/** A cell value as text: null and undefined show nothing, text views are decoded. */
export function displayText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  if (typeof value === "object" && typeof (value as { decode?: unknown }).decode === "function")
    return String((value as { decode(): unknown }).decode());
  return String(value);
}

/** The text a text or data column shows for `row`. */
export function cellText<T>(content: CellContent<T>, row: T, index: number): string {
  if (content.kind === "text") return displayText(content.read(row, index));
  if (content.kind === "data") return displayText((row as Record<string, unknown>)[content.key]);
  return "";
}
