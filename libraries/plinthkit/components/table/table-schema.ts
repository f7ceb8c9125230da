import type { JSX } from "solid-js";
import { classNames } from "../class-names";
import styles from "./Table.module.css";
import {
  columnContent,
  type ColumnDisplayProps,
  type ColumnRenderer,
  type TableColumns,
} from "./table-column";

export interface PreparedSchema<T> {
  readonly renderers: readonly ColumnRenderer<T>[];
  /** A `tr` with one `td` per display entry, cloned for every row. */
  readonly template: HTMLTableRowElement;
}

const cache = new WeakMap<object, WeakMap<object, PreparedSchema<unknown>>>();

export function applyCellStyle(element: HTMLElement, style: string | JSX.CSSProperties | undefined): void {
  if (style === undefined) return;
  if (typeof style === "string") {
    element.style.cssText = style;
    return;
  }
  for (const [name, value] of Object.entries(style))
    if (value !== undefined) element.style.setProperty(name, String(value));
}

/** Renderers in display order and the row template of one (columns, display list) pair, cached weakly. */
export function prepareSchema<T>(
  columns: TableColumns<T>,
  display: readonly ColumnDisplayProps[],
): PreparedSchema<T> {
  let byDisplay = cache.get(columns);
  if (!byDisplay) cache.set(columns, (byDisplay = new WeakMap()));
  const cached = byDisplay.get(display);
  if (cached) return cached as PreparedSchema<T>;
  const template = document.createElement("tr");
  template.className = styles.row ?? "";
  const renderers = display.map((entry): ColumnRenderer<T> => {
    const column = columns[entry.key];
    if (!column) throw new TypeError(`Table column ${entry.key} is not defined`);
    const className = classNames(
      styles.cell,
      column.noPadding && styles.noPadding,
      column.align === "center" && styles.alignCenter,
      column.align === "right" && styles.alignRight,
      column.cellClass,
    );
    const cell = document.createElement("td");
    cell.className = className;
    applyCellStyle(cell, column.style);
    if (entry.hidden) cell.hidden = true;
    template.append(cell);
    return Object.freeze({
      id: entry.key,
      hidden: entry.hidden === true,
      className,
      style: column.style,
      content: columnContent(column),
    });
  });
  const schema: PreparedSchema<T> = Object.freeze({ renderers, template });
  byDisplay.set(display, schema as PreparedSchema<unknown>);
  return schema;
}
