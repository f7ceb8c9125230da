import { createMemo, type Accessor, type JSX } from "solid-js";
import { InputDate, InputSelect } from "@vantrel/plinthkit";
import { formatMoney, numberFormat } from "../../numbers/number-format";
import { LineGrid, type LineGridCell, type LineGridColumn } from "../../tables/line-grid/LineGrid";
import { numberEditor, textEditor } from "../../tables/line-grid/line-editors";
import { formatPackedDate } from "../../tavix/temporal";
import { mapSeq } from "../../tavix/wire";
import type { SequenceView } from "@vantrel/flatweave";
import { emptyContact, emptyPrize, type ContactLine, type PrizeLine } from "./supplierFormValue";

/** Select items as [value, label] pairs. */
export type Pairs = readonly (readonly [number, string])[];

const twoDecimals = numberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** A percentage as the registry grids write it: "12,50%". */
export const formatPrize = (value: number): string => `${twoDecimals.format(value)}%`;

/** A period as the grids show and export it: the two dates joined by "-". */
export function formatPeriod(start: number | null, end: number | null): string {
  if (start === null && end === null) return "";
  return `${formatPackedDate(start)}-${formatPackedDate(end)}`;
}

/** The label of a pair's id, the empty text when it is not in the list. */
/** The texts of a select's rows by id, as a grid shows a row's choice; none until the rows came. */
export function useTextsById<R>(
  rows: Accessor<SequenceView<R> | null | undefined>,
  entry: (row: R) => readonly [number, string],
): Accessor<ReadonlyMap<number, string>> {
  return createMemo(() => new Map(mapSeq(rows() ?? [], entry)));
}

export function pairLabel(pairs: Pairs, id: number | null): string {
  if (id === null) return "";
  return pairs.find(([value]) => value === id)?.[1] ?? "";
}

interface Dated {
  start_date: number | null;
  end_date: number | null;
}

/** A date-range editor setting both dates of a line together. */
export function periodEditor<T extends Dated>(): (cell: LineGridCell<T>) => JSX.Element {
  return (cell) => (
    <InputDate
      tableMode
      selectionModeRange
      aria-label={cell.label}
      startDate={cell.row().start_date}
      endDate={cell.row().end_date}
      onValueChange={(start, end) =>
        cell.update((row) => ({ ...row, start_date: start, end_date: end ?? null }))
      }
    />
  );
}

/** A select of id and label pairs over one id field of the line. */
export function pairEditor<T>(
  pairs: () => Pairs,
  read: (row: T) => number | null,
  write: (row: T, id: number | null) => T,
): (cell: LineGridCell<T>) => JSX.Element {
  return (cell) => (
    <InputSelect<number>
      tableMode
      aria-label={cell.label}
      items={pairs()}
      itemMode="pair"
      value={read(cell.row())}
      onValueChange={(id) => {
        cell.update((row) => write(row, id));
        cell.focusNextLater();
      }}
    />
  );
}

export function periodColumn<T extends Dated>(): LineGridColumn<T> {
  return {
    title: "Periodo",
    text: (row) => formatPeriod(row.start_date, row.end_date),
    editor: periodEditor<T>(),
  };
}

export function moneyColumn<T>(
  title: string,
  field: Parameters<typeof numberEditor<T>>[0],
): LineGridColumn<T> {
  return {
    title,
    text: (row) => formatMoney((row as Record<string, number>)[field] ?? 0),
    exportData: (row) => (row as Record<string, number>)[field] ?? 0,
    exportKind: "money",
    align: "right",
    editor: numberEditor<T>(field, { formatter: formatMoney }),
  };
}

/** How a form keeps the rows of a shared grid when its own row fields are named otherwise. */
export interface RowConversion<T> {
  toValue: (lines: readonly T[]) => unknown;
  fromValue: (value: unknown) => readonly T[] | undefined;
}

interface SharedGridProps<T> {
  /** The form's field of the rows. */
  path: string;
  view: boolean;
  exportName: string;
  conversion?: RowConversion<T>;
}

/** The prizes grid of a supplier or a customer. */
export function PrizesGrid(props: SharedGridProps<PrizeLine>): JSX.Element {
  return (
    <LineGrid<PrizeLine>
      path={props.path}
      view={props.view}
      columns={{
        periodo: periodColumn<PrizeLine>(),
        importo_minimo: moneyColumn<PrizeLine>("Importo minimo", "minimum_amount"),
        premio: {
          title: "Premio",
          text: (row) => formatPrize(row.percentage),
          exportData: (row) => row.percentage,
          exportKind: "number",
          align: "right",
          editor: numberEditor<PrizeLine>("percentage", { formatter: formatPrize }),
        },
      }}
      columnsDisplayProps={[
        { key: "periodo", width: 2, minWidth: "16rem" },
        { key: "importo_minimo", width: 1, minWidth: "8rem" },
        { key: "premio", width: 1, minWidth: "8rem" },
      ]}
      emptyRow={emptyPrize}
      hasContent={(row) =>
        row.start_date !== null || row.end_date !== null || row.minimum_amount !== 0 || row.percentage !== 0
      }
      exportName={props.exportName}
      toValue={props.conversion?.toValue}
      fromValue={props.conversion?.fromValue}
      delete={{
        label: "Elimina premio",
        title: "Elimina premio",
        content: "Sei sicuro di voler eliminare questo premio?",
      }}
    />
  );
}

/** The contacts grid of a supplier or a customer. */
export function ContactsGrid(props: SharedGridProps<ContactLine>): JSX.Element {
  const text = (
    title: string,
    field: keyof ContactLine & ("name" | "role" | "email" | "mobile" | "telephone"),
  ) => ({
    title,
    text: (row: ContactLine) => row[field],
    editor: textEditor<ContactLine>(field),
  });
  return (
    <LineGrid<ContactLine>
      path={props.path}
      view={props.view}
      columns={{
        nome: text("Nome", "name"),
        ruolo: text("Ruolo", "role"),
        email: text("E-Mail", "email"),
        cellulare: text("Cellulare", "mobile"),
        telefono: text("Telefono", "telephone"),
      }}
      columnsDisplayProps={["nome", "ruolo", "email", "cellulare", "telefono"].map((key) => ({
        key,
        width: 1,
        minWidth: "12rem",
      }))}
      emptyRow={emptyContact}
      hasContent={(row) =>
        row.name !== "" || row.role !== "" || row.email !== "" || row.mobile !== "" || row.telephone !== ""
      }
      exportName={props.exportName}
      toValue={props.conversion?.toValue}
      fromValue={props.conversion?.fromValue}
      delete={{ label: "Elimina referente", content: "Sei sicuro di voler eliminare questo referente?" }}
    />
  );
}

/** A line of a grid that only picks an id from a list of pairs. */
export interface PickLine {
  id: number | null;
  pick: number | null;
}

/**
 * A grid of one select column over id and label pairs (a supplier's payment methods, a customer's
 * agents); `field` is the row's own name of the picked id.
 */
export function PickGrid<F extends string>(props: {
  path: string;
  view: boolean;
  field: F;
  column: { key: string; title: string };
  pairs: () => Pairs;
  exportName: string;
  delete: { label: string; title?: string; content: string };
}): JSX.Element {
  const field = props.field;
  return (
    <LineGrid<PickLine>
      path={props.path}
      view={props.view}
      columns={{
        [props.column.key]: {
          title: props.column.title,
          text: (row) => pairLabel(props.pairs(), row.pick),
          editor: pairEditor<PickLine>(
            props.pairs,
            (row) => row.pick,
            (row, pick) => ({ ...row, pick }),
          ),
        },
      }}
      columnsDisplayProps={[{ key: props.column.key, width: 2, minWidth: "16rem" }]}
      emptyRow={() => ({ id: null, pick: null })}
      hasContent={(row) => row.pick !== null}
      exportName={props.exportName}
      toValue={(lines) => lines.map((line) => ({ id: line.id, [field]: line.pick }))}
      fromValue={(value) =>
        Array.isArray(value)
          ? (value as Record<string, number | null>[]).map((row) => ({
              id: row["id"] ?? null,
              pick: row[field] ?? null,
            }))
          : undefined
      }
      delete={props.delete}
    />
  );
}
