import {
  batch,
  createComputed,
  createMemo,
  getOwner,
  onCleanup,
  runWithOwner,
  untrack,
  type Accessor,
  type JSX,
} from "solid-js";
import {
  bindInputEditor,
  DeleteConfirm,
  IconButton,
  useFormDataHandler,
  type CollectionEditor,
  type ColumnDisplayProps,
  type ExportKind,
  type ExternalInputEditor,
  type FormFieldPath,
  type InputFormatter,
  type TableCellContext,
  type TableColumn,
  type TableColumns,
} from "@vantrel/plinthkit";
import { focusNext } from "../../inputs/focus";
import type { TableTotalEntry } from "../table-totals";
import { VantrelTable } from "../VantrelTable";
import { createLineList, type LineEntry } from "./line-list";
import styles from "./LineGrid.module.css";

/** The key of the delete column that the grid adds outside `view`. */
export const LINE_DELETE_COLUMN = "deleteButton";

/** What an editor cell receives about its line. */
export interface LineGridCell<T> {
  readonly row: Accessor<T>;
  readonly index: Accessor<number>;
  /** True on the trailing empty line. */
  readonly trailing: Accessor<boolean>;
  /** The column's title, the accessible name of its editors. */
  readonly label: string;
  /** Replaces the line; a trailing line that gets content gains its successor in the same change. */
  readonly update: (change: (row: T) => T) => void;
  /** A table-mode input's editor over one field of the line; typed text is committed through `format`. */
  readonly fieldEditor: <K extends keyof T & string>(
    field: K,
    format: InputFormatter<T[K]>,
  ) => ExternalInputEditor<T[K] | undefined>;
  /** Moves the focus to the next field (buttons are skipped); for Enter in an editor. */
  readonly focusNext: () => void;
  /** As `focusNext`, on the next task: a select first finishes closing its list. */
  readonly focusNextLater: () => void;
}

export interface LineGridColumn<T> {
  title: string;
  /** The cell's text in `view` and, for a column without editor, always; the export unless `exportData`. */
  text: (row: T, index: number) => unknown;
  /** The cell's table-mode editor outside `view`. */
  editor?: (cell: LineGridCell<T>) => JSX.Element;
  align?: "center" | "right";
  exportData?: false | ((row: T, index: number) => unknown);
  exportKind?: ExportKind;
  cellClass?: string;
  ellipsisTooltip?: boolean;
}

export interface LineGridDelete<T> {
  /** The icon button's accessible name. */
  label: string;
  title?: string;
  content: string;
  /** A line whose delete button is disabled. */
  disabled?: (row: T, trailing: boolean) => boolean;
}

export interface LineGridProps<T> {
  /** The form field that holds the lines. */
  path: FormFieldPath;
  /** Read-only: plain texts, no delete column, no trailing line. */
  view?: boolean;
  columns: Readonly<Record<string, LineGridColumn<T>>>;
  columnsDisplayProps: readonly ColumnDisplayProps[];
  /** A fresh empty line. */
  emptyRow: () => T;
  /** The grid's own test of a line that is no longer empty. */
  hasContent: (row: T) => boolean;
  exportName: string;
  exportFileName?: string;
  delete: LineGridDelete<T>;
  /** The form's value of the lines (the trailing one excluded); the lines themselves by default. */
  toValue?: (lines: readonly T[]) => unknown;
  /** The lines of a loaded value, or undefined to keep the grid as it is; an array as it comes by default. */
  fromValue?: (value: unknown) => readonly T[] | undefined;
  totals?: readonly TableTotalEntry[];
  contained?: boolean;
  /** @default true */
  sticky?: boolean;
}

// The selects of a grid are buttons that act as fields: Enter moves into them too.
const isField = (element: HTMLElement): boolean =>
  element.tagName !== "BUTTON" || element.getAttribute("role") === "combobox";
const moveFocus = (): void => focusNext(isField);

const asArray = (value: unknown): readonly unknown[] => (Array.isArray(value) ? value : []);

/** An editable grid of lines registered with the surrounding form as one field. */
export function LineGrid<T>(props: LineGridProps<T>): JSX.Element {
  const owner = getOwner();
  const form = useFormDataHandler();
  const editable = (): boolean => props.view !== true;
  const list = createLineList<T>({
    emptyRow: () => props.emptyRow(),
    hasContent: (row) => props.hasContent(row),
    editable,
  });

  // The loaded value is given back as it was until a line changes, so a load leaves the form clean.
  let pristine: { entries: readonly LineEntry<T>[]; value: unknown } | undefined;
  const read = createMemo((): unknown => {
    const entries = list.entries();
    if (pristine !== undefined && pristine.entries === entries) return pristine.value;
    pristine = undefined;
    const lines = list.lines();
    return props.toValue ? props.toValue(lines) : lines;
  });
  const write = (value: unknown): void => {
    const rows = props.fromValue ? props.fromValue(value) : (asArray(value) as readonly T[]);
    if (rows === undefined) return;
    batch(() => {
      list.load(rows);
      pristine = { entries: untrack(list.entries), value };
    });
  };
  createComputed(() => {
    const handler = form();
    if (!handler) return;
    const path = untrack(() => props.path);
    onCleanup(handler.registerInputHandler(path, () => true, read, write));
  });

  // One collection editor per edited field: its drafts count with the form and go on each load.
  const collections = new Map<string, CollectionEditor<number, unknown>>();
  const collectionOf = (
    field: string,
    format: InputFormatter<unknown>,
  ): CollectionEditor<number, unknown> => {
    let collection = collections.get(field);
    if (collection) return collection;
    const handler = untrack(form);
    if (!handler) throw new Error("A line grid's editors require an enclosing Form.");
    collection = runWithOwner(owner, () =>
      handler.collectionEditor<number, LineEntry<T>, unknown>({
        row: (key) => list.find(key),
        value: (line) => (line.value as Record<string, unknown>)[field],
        setValue: (line, value) => list.update(line.key, (row) => ({ ...row, [field]: value })),
        format: () => format,
        validate: () => true,
        editable: editable,
      }),
    ) as CollectionEditor<number, unknown>;
    collections.set(field, collection);
    return collection;
  };

  const cellOf = (context: TableCellContext<LineEntry<T>>, label: string): LineGridCell<T> => ({
    row: () => context.row().value,
    index: context.index,
    trailing: () => list.isTrailing(context.row().key),
    label,
    update: (change) => list.update(untrack(context.row).key, change),
    fieldEditor: <K extends keyof T & string>(field: K, format: InputFormatter<T[K]>) => {
      const collection = collectionOf(field, format as InputFormatter<unknown>);
      return bindInputEditor(() => collection.editorFor(context.row().key)) as ExternalInputEditor<
        T[K] | undefined
      >;
    },
    focusNext: moveFocus,
    focusNextLater: () => void setTimeout(moveFocus, 0),
  });

  const deleteCell = (context: TableCellContext<LineEntry<T>>): JSX.Element => {
    const disabled = (): boolean => {
      const line = context.row();
      return props.delete.disabled?.(line.value, list.isTrailing(line.key)) === true;
    };
    // The line is the one whose button opened the confirmation, even if the rows move meanwhile.
    let key = untrack(context.row).key;
    return (
      <DeleteConfirm
        title={props.delete.title}
        content={props.delete.content}
        disabled={disabled()}
        confirm={() => list.remove(key)}
        trigger={(ref) => (
          <IconButton
            ref={ref}
            icon="delete"
            color="danger"
            variant="link"
            aria-label={props.delete.label}
            disabled={disabled()}
            onClick={() => (key = context.row().key)}
          />
        )}
      />
    );
  };

  const columns = createMemo((): TableColumns<LineEntry<T>> => {
    const editing = editable();
    const built: Record<string, TableColumn<LineEntry<T>>> = {};
    for (const [key, column] of Object.entries(props.columns)) {
      const text = column.text;
      const exportData = column.exportData;
      const base = {
        title: column.title,
        align: column.align,
        exportKind: column.exportKind,
        ellipsisTooltip: column.ellipsisTooltip,
        exportData:
          exportData === false
            ? (false as const)
            : (line: LineEntry<T>, index: number) => (exportData ?? text)(line.value, index),
      };
      const editor = column.editor;
      built[key] =
        editing && editor
          ? {
              ...base,
              noPadding: true,
              cellClass: [styles.editorCell, column.cellClass].filter(Boolean).join(" "),
              createCell: (context) => editor(cellOf(context, column.title)),
            }
          : { ...base, cellClass: column.cellClass, text: (line, index) => text(line.value, index) };
    }
    if (editing)
      built[LINE_DELETE_COLUMN] = {
        title: "",
        align: "center",
        noPadding: true,
        exportData: false,
        ellipsisTooltip: false,
        createCell: deleteCell,
      };
    return built;
  });
  const display = createMemo((): ColumnDisplayProps[] =>
    editable()
      ? [...props.columnsDisplayProps, { key: LINE_DELETE_COLUMN, width: "3.5rem" }]
      : [...props.columnsDisplayProps],
  );
  const exported = createMemo((): readonly LineEntry<T>[] => {
    const entries = list.entries();
    const last = entries.at(-1);
    return last !== undefined && list.isTrailing(last.key) ? entries.slice(0, -1) : entries;
  });

  return (
    <VantrelTable<LineEntry<T>>
      data={list.entries()}
      exportData={exported()}
      columns={columns()}
      columnsDisplayProps={display()}
      rowKey={(line) => line.key}
      sticky={props.sticky ?? true}
      exportName={props.exportName}
      exportFileName={props.exportFileName}
      totals={props.totals}
      contained={props.contained}
    />
  );
}
