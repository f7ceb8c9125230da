import type { ColumnDisplayProps, ExportKind, TableColumns } from "@vantrel/plinthkit";
import type { GenericTable, GenericTableColumn, GenericTableColumnKind } from "../tavix-api/types";

export type ExportFormat = "xlsx" | "pdf";

export interface ExportFileType {
  readonly extension: string;
  readonly description: string;
  readonly mediaType: string;
  readonly variant: "Xlsx" | "Pdf";
}

export const exportFileTypes: Readonly<Record<ExportFormat, ExportFileType>> = Object.freeze({
  xlsx: Object.freeze({
    extension: "xlsx",
    description: "Cartella di lavoro Excel",
    mediaType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    variant: "Xlsx",
  }),
  pdf: Object.freeze({
    extension: "pdf",
    description: "Documento PDF",
    mediaType: "application/pdf",
    variant: "Pdf",
  }),
});

export type ExportValue = string | number | boolean | bigint | null;

const KIND_VARIANT: Record<ExportKind, GenericTableColumnKind["variant"]> = {
  string: "String",
  number: "Number",
  money: "Money",
  boolean: "Boolean",
  quantity: "Quantity",
};

const MIN_I64 = -(2n ** 63n);
const MAX_I64 = 2n ** 63n - 1n;
const utf8 = new TextDecoder("utf-8", { fatal: true });

function isSplitInt64(value: object): value is { upper: number; lower: number } {
  const { upper, lower } = value as { upper?: unknown; lower?: unknown };
  const word = (part: unknown): boolean =>
    Number.isInteger(part) && (part as number) >= 0 && (part as number) < 2 ** 32;
  return word(upper) && word(lower);
}

/** A cell's export value as one of the primitive kinds the server accepts. */
export function normaliseExportValue(value: unknown): ExportValue {
  if (value === null || value === undefined) return null;
  switch (typeof value) {
    case "string":
    case "number":
    case "boolean":
    case "bigint":
      return value;
  }
  if (value instanceof Uint8Array) return utf8.decode(value);
  if (typeof Node !== "undefined" && value instanceof Node) return value.textContent ?? "";
  if (Array.isArray(value))
    return value
      .map(normaliseExportValue)
      .filter((part) => part !== null)
      .join("");
  if (typeof value === "object") {
    if (isSplitInt64(value)) return BigInt.asIntN(64, (BigInt(value.upper) << 32n) | BigInt(value.lower));
    const decode = (value as { decode?: unknown }).decode;
    if (typeof decode === "function") return String(decode.call(value));
  }
  throw new TypeError("A visible table column has no primitive export value");
}

function inferKind(values: readonly ExportValue[]): ExportKind {
  const first = values.find((value) => value !== null);
  if (typeof first === "bigint") return "quantity";
  if (typeof first === "number") return "number";
  if (typeof first === "boolean") return "boolean";
  return "string";
}

function optional<T>(
  values: readonly ExportValue[],
  check: (value: ExportValue) => value is ExportValue & T,
  message: string,
) {
  return values.map((value) => {
    if (value === null) return { variant: "None" } as const;
    if (!check(value)) throw new TypeError(message);
    return { variant: "Some", value } as const;
  });
}

function column(name: string, kind: ExportKind, values: readonly ExportValue[]): GenericTableColumn {
  const base = {
    name,
    strings: [],
    numbers: [],
    booleans: [],
    quantities: [],
    kind: { variant: KIND_VARIANT[kind] },
  };
  switch (kind) {
    case "string":
      return {
        ...base,
        strings: optional(
          values,
          (v): v is string => typeof v === "string",
          "A string export column contains a non-string value",
        ),
      };
    case "number":
    case "money":
      return {
        ...base,
        numbers: optional(
          values,
          (v): v is number => typeof v === "number" && Number.isFinite(v),
          "A numeric export column contains an invalid value",
        ),
      };
    case "boolean":
      return {
        ...base,
        booleans: optional(
          values,
          (v): v is boolean => typeof v === "boolean",
          "A boolean export column contains a non-boolean value",
        ),
      };
    case "quantity":
      return {
        ...base,
        quantities: optional(
          values,
          (v): v is bigint => typeof v === "bigint" && v >= MIN_I64 && v <= MAX_I64,
          "A quantity export column contains an invalid value",
        ),
      };
  }
}

/** The `GenericTable` of a table held on the client, for the server to turn into a file. */
export function buildGenericTable<T>(
  name: string,
  rows: readonly T[],
  columns: TableColumns<T>,
  display: readonly ColumnDisplayProps[],
): GenericTable {
  const built: GenericTableColumn[] = [];
  for (const entry of display) {
    const definition = columns[entry.key];
    if (entry.hidden || !definition || definition.exportData === false) continue;
    const loose = definition as { exportData?: unknown; text?: unknown; data?: unknown };
    let read: (row: T, index: number) => unknown;
    if (typeof loose.exportData === "string") {
      const key = loose.exportData;
      read = (row) => (row as Record<string, unknown>)[key];
    } else if (typeof loose.exportData === "function")
      read = loose.exportData as (row: T, index: number) => unknown;
    else if (typeof loose.text === "function") read = loose.text as (row: T, index: number) => unknown;
    else if (typeof loose.data === "string") {
      const key = loose.data;
      read = (row) => (row as Record<string, unknown>)[key];
    } else throw new TypeError("Component columns require an explicit exportData reader");
    const values = rows.map((row, index) => normaliseExportValue(read(row, index)));
    built.push(column(definition.title, definition.exportKind ?? inferKind(values), values));
  }
  if (built.length === 0) throw new TypeError("The table has no exportable visible columns");
  return { name, columns: built };
}
