import type { Accessor } from "solid-js";
import styles from "./Table.module.css";
import type { ColumnRenderer } from "./table-column";
import type { TableDataReader } from "./table-data-reader";
import { TableRow, type RowBehaviour } from "./table-row";

export interface TableBodyOptions<D, T> extends RowBehaviour<T> {
  readonly reader: TableDataReader<D, T>;
  readonly active: Accessor<boolean>;
}

export interface TableBodyWindow<D> {
  readonly data: D;
  /** First row of the data to show. */
  readonly offset: number;
  readonly length: number;
  /** Absolute index of the first shown row. */
  readonly rowIndexOffset: number;
  /** Absolute index of the last row of the whole result. */
  readonly finalRowIndex: number;
}

/** A `tbody` of rebindable row elements; surplus elements stay, hidden and bound to no row. */
export class TableBody<D, T> {
  readonly element: HTMLTableSectionElement;
  readonly #options: TableBodyOptions<D, T>;
  #rows: TableRow<T>[] = [];
  #template: HTMLTableRowElement;
  #renderers: readonly ColumnRenderer<T>[];
  #release: (() => void) | undefined;
  #errors: unknown[] = [];

  constructor(
    template: HTMLTableRowElement,
    renderers: readonly ColumnRenderer<T>[],
    options: TableBodyOptions<D, T>,
  ) {
    this.element = document.createElement("tbody");
    this.element.className = styles.body ?? "";
    this.#template = template;
    this.#renderers = renderers;
    this.#options = options;
  }

  get rowElements(): readonly HTMLTableRowElement[] {
    return this.#rows.map((row) => row.element);
  }

  #visibleColumns(): number {
    return Math.max(1, this.#renderers.filter((renderer) => !renderer.hidden).length);
  }

  #makeRow(row: T, index: number): TableRow<T> {
    return new TableRow(
      this.#template,
      this.#renderers,
      {
        tableActive: this.#options.active,
        rowHeading: this.#options.rowHeading,
        accordion: this.#options.accordion,
        rowKey: this.#options.rowKey,
        onAccordionHeight: this.#options.onAccordionHeight,
        visibleColumns: () => this.#visibleColumns(),
        onCleanupError: (error) => this.#errors.push(error),
      },
      row,
      index,
    );
  }

  /** Shows the rows of `view`: rebinds existing elements, creates the missing ones. */
  show(view: TableBodyWindow<D>): void {
    this.#release?.();
    this.#release = undefined;
    const existing = Math.min(this.#rows.length, view.length);
    const bind = (row: T, rowIndex: number): void => {
      const slot = this.#rows[rowIndex - view.rowIndexOffset];
      slot?.bind(row, rowIndex);
      slot?.setEdges(rowIndex === 0, rowIndex === view.finalRowIndex);
    };
    if (existing > 0)
      this.#options.reader.updateRows(view.data, view.offset, view.rowIndexOffset, existing, {
        create: bind,
        update: bind,
      });
    if (view.length > existing) {
      const created = (row: T, rowIndex: number): void => {
        const slot = this.#makeRow(row, rowIndex);
        this.#rows.push(slot);
        this.element.append(slot.element);
        bind(row, rowIndex);
      };
      this.#options.reader.createRows(
        view.data,
        view.offset + existing,
        view.rowIndexOffset + existing,
        view.length - existing,
        { create: created, update: created },
      );
    }
    for (const slot of this.#rows.slice(view.length)) slot.unbind();
    this.#release = this.#options.reader.observeRows?.(
      view.data,
      view.offset,
      view.rowIndexOffset,
      view.length,
      {
        create: bind,
        update: bind,
      },
    );
  }

  /** Unbinds every row element (they stay for reuse). */
  clear(): void {
    this.#release?.();
    this.#release = undefined;
    for (const slot of this.#rows) slot.unbind();
  }

  replan(template: HTMLTableRowElement, renderers: readonly ColumnRenderer<T>[]): void {
    this.#template = template;
    this.#renderers = renderers;
    for (const row of this.#rows) row.replan(template, renderers);
  }

  /** Releases every row; returns the cleanup failures. */
  dispose(): unknown[] {
    const errors = this.#errors;
    this.#errors = [];
    try {
      this.#release?.();
    } catch (error) {
      errors.push(new Error("Table source cleanup failed.", { cause: error }));
    }
    for (const row of this.#rows)
      try {
        row.dispose();
      } catch (error) {
        errors.push(new Error("Table row cleanup failed.", { cause: error }));
      }
    errors.push(...this.#errors);
    this.#rows = [];
    this.element.remove();
    return errors;
  }
}
