import { For, Index, Show, type JSX } from "solid-js";
import { InputCheckbox } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "./language";
import { asRecord, isObject, readPath, writeJson, type JsonRecord, type PathSegment } from "./model";
import type { Selection } from "./selection";
import styles from "./DeclarativeUi.module.css";

/** A column of a table node, with its defaults filled in. */
export interface TableColumn {
  readonly key: string;
  readonly title: string;
  readonly path: readonly PathSegment[] | string;
  readonly width: number;
  readonly minWidth: string;
}

/** The text a table or details cell shows: nothing for null or absent, JSON for objects. */
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "object") return writeJson(value) ?? "";
  return String(value);
}

/** The columns of a table node; entries without a key are left out. */
export function tableColumns(columns: unknown): TableColumn[] {
  const list = Array.isArray(columns) ? (columns as unknown[]) : [];
  const result: TableColumn[] = [];
  for (const entry of list) {
    if (!isObject(entry) || typeof entry.key !== "string") continue;
    const width = typeof entry.width === "number" && entry.width > 0 ? entry.width : 1;
    result.push({
      key: entry.key,
      title: typeof entry.title === "string" ? entry.title : entry.key,
      path:
        Array.isArray(entry.path) || typeof entry.path === "string"
          ? (entry.path as PathSegment[])
          : [entry.key],
      width,
      minWidth: typeof entry.minWidth === "string" ? entry.minWidth : "7rem",
    });
  }
  return result;
}

/** The rows of a table node: the list at `path` in the source, or none when that is not a list. */
export function tableRows(source: unknown, path: unknown): readonly unknown[] {
  const list =
    path === undefined || path === null ? source : readPath(source, path as readonly PathSegment[] | string);
  return Array.isArray(list) ? (list as unknown[]) : [];
}

/** Every cell's text, row by row. */
export function tableCells(rows: readonly unknown[], columns: readonly TableColumn[]): string[][] {
  const cells: string[][] = new Array<string[]>(rows.length);
  for (let row = 0; row < rows.length; row++) {
    const item = rows[row];
    const line = new Array<string>(columns.length);
    for (let column = 0; column < columns.length; column++)
      line[column] = cellText(readPath(item, (columns[column] as TableColumn).path));
    cells[row] = line;
  }
  return cells;
}

export interface TableNodeProps {
  readonly node: Readonly<JsonRecord>;
  readonly source: unknown;
  readonly busy: boolean;
  readonly readonly: boolean;
  readonly selection: Selection;
  readonly selectionDisabled: boolean;
  readonly onSelect: (item: unknown, add: boolean) => void;
}

/** A list of a source as a table; rows may select themselves. */
export function TableNode(props: TableNodeProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const columns = (): TableColumn[] => tableColumns(props.node.columns);
  const rows = (): readonly unknown[] => tableRows(props.source, props.node.path);
  const cells = (): string[][] => tableCells(rows(), columns());
  const selectable = (): boolean => props.node.selectable === true;
  const checkboxes = (): boolean => selectable() && props.selection.multiple;
  const template = (): string =>
    [
      ...(checkboxes() ? ["3rem"] : []),
      ...columns().map((column) => `minmax(${column.minWidth}, ${column.width}fr)`),
    ].join(" ");
  const label = (row: unknown): string => cellText(asRecord(row).label);
  return (
    <Show when={rows().length > 0 && columns().length > 0}>
      <div class={styles.tableArea}>
        <table class={styles.table} style={{ "grid-template-columns": template() }}>
          <thead>
            <tr>
              <Show when={checkboxes()}>
                <th scope="col" aria-label={messages().select} />
              </Show>
              <For each={columns()}>{(column) => <th scope="col">{column.title}</th>}</For>
            </tr>
          </thead>
          <tbody>
            <Index each={cells()}>
              {(line, index) => {
                const row = (): unknown => rows()[index];
                const chosen = (): boolean => props.selection.has(row());
                return (
                  <tr aria-selected={selectable() ? chosen() : undefined}>
                    <Show when={checkboxes()}>
                      <td>
                        <InputCheckbox
                          label={`${messages().select} ${label(row())}`}
                          labelHidden
                          checked={chosen()}
                          readOnly={
                            props.readonly ||
                            props.busy ||
                            props.selectionDisabled ||
                            !isObject(row()) ||
                            asRecord(row()).selection === undefined ||
                            !props.selection.canAdd(row())
                          }
                          onValueChange={(checked) => props.onSelect(row(), checked === true)}
                        />
                      </td>
                    </Show>
                    <Index each={line()}>
                      {(cell, column) => (
                        <td>
                          <Show when={selectable() && column === 0} fallback={cell()}>
                            {/* A listener of its own: event delegation would need a document when the module loads. */}
                            <button
                              type="button"
                              class={styles.rowButton}
                              disabled={props.readonly || props.busy}
                              on:click={() => props.onSelect(row(), true)}
                            >
                              {cell()}
                            </button>
                          </Show>
                        </td>
                      )}
                    </Index>
                  </tr>
                );
              }}
            </Index>
          </tbody>
        </table>
      </div>
    </Show>
  );
}
