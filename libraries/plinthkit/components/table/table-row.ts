import { createRoot, createSignal, type Accessor, type JSX } from "solid-js";
import { insert } from "solid-js/web";
import styles from "./Table.module.css";
import { cellText, type CellContent, type ColumnRenderer } from "./table-column";
import { applyCellStyle } from "./table-schema";

interface CellSlot<T> {
  readonly id: string;
  readonly kind: CellContent<T>["kind"];
  content: CellContent<T>;
  readonly element: HTMLTableCellElement;
  readonly text?: Text;
  readonly dispose?: () => void;
}

/** How rows of a table behave: identity, headings and accordions. */
export interface RowBehaviour<T> {
  readonly rowKey?: (row: T) => unknown;
  readonly rowHeading?: (row: T, index: number) => string | null;
  readonly accordion?: (
    row: T,
    index: number,
    open: Accessor<boolean>,
    setOpen: (open: boolean) => void,
  ) => JSX.Element;
  readonly onAccordionHeight?: (rowIndex: number, heightPx: number) => void;
}

export interface RowOptions<T> extends RowBehaviour<T> {
  readonly tableActive: Accessor<boolean>;
  readonly visibleColumns: () => number;
  readonly onCleanupError: (error: unknown) => void;
}

/** One row element, rebindable to any row of the data. */
export class TableRow<T> {
  readonly element: HTMLTableRowElement;
  accordionElement: HTMLTableRowElement | undefined;
  #cells: CellSlot<T>[] = [];
  readonly #options: RowOptions<T>;
  readonly #row: ReturnType<typeof createSignal<T>>;
  readonly #bound = createSignal(true);
  readonly #index = createSignal(-1);
  readonly #open = createSignal(false);
  readonly #heading = createSignal(false);
  #key: unknown = undefined;
  #headingCell: HTMLTableCellElement | undefined;
  #accordionDispose: (() => void) | undefined;

  constructor(
    template: HTMLTableRowElement,
    renderers: readonly ColumnRenderer<T>[],
    options: RowOptions<T>,
    row: T,
    index: number,
  ) {
    this.#options = options;
    // Cell factories read the row at once, so the row is known before any cell exists.
    this.#row = createSignal<T>(row, { equals: false });
    this.#index[1](index);
    this.element = template.cloneNode(true) as HTMLTableRowElement;
    const cells = [...this.element.children] as HTMLTableCellElement[];
    this.#cells = renderers.map((renderer, i) =>
      this.#makeCell(renderer, cells[i] ?? document.createElement("td")),
    );
  }

  get bound(): boolean {
    return this.#bound[0]();
  }

  #makeCell(renderer: ColumnRenderer<T>, element: HTMLTableCellElement): CellSlot<T> {
    const content = renderer.content;
    if (content.kind !== "cell") {
      const text = document.createTextNode("");
      element.append(text);
      return { id: renderer.id, kind: content.kind, content, element, text };
    }
    const [row] = this.#row;
    const [index] = this.#index;
    const [open] = this.#open;
    const [bound] = this.#bound;
    const active = (): boolean => this.#options.tableActive() && bound() && !this.#heading[0]();
    const dispose = createRoot((dispose) => {
      insert(
        element,
        content.create({
          row,
          index,
          active,
          accordionOpen: open,
          setAccordionOpen: (v) => this.#setOpen(v),
        }),
      );
      return dispose;
    });
    return { id: renderer.id, kind: "cell", content, element, dispose };
  }

  /** Re-plans the cells for a new display list, reusing cells whose content kind stayed. */
  replan(template: HTMLTableRowElement, renderers: readonly ColumnRenderer<T>[]): void {
    const old = new Map(this.#cells.map((cell) => [cell.id, cell]));
    const templates = [...template.children] as HTMLTableCellElement[];
    const next = renderers.map((renderer, i) => {
      const reused = old.get(renderer.id);
      if (reused && reused.kind === renderer.content.kind) {
        old.delete(renderer.id);
        reused.content = renderer.content;
        reused.element.className = renderer.className;
        reused.element.removeAttribute("style");
        applyCellStyle(reused.element, renderer.style);
        reused.element.hidden = renderer.hidden;
        return reused;
      }
      const fresh =
        (templates[i]?.cloneNode(true) as HTMLTableCellElement | undefined) ?? document.createElement("td");
      return this.#makeCell(renderer, fresh);
    });
    for (const cell of old.values()) this.#disposeCell(cell);
    next.forEach((cell, i) => {
      const at = this.element.children[i];
      // Moving only cells out of place keeps focus inside the ones that stay.
      if (at !== cell.element) this.element.insertBefore(cell.element, at ?? null);
    });
    this.#cells = next;
    if (this.#bound[0]()) this.bind(this.#row[0](), this.#index[0](), true);
  }

  bind(row: T, index: number, force = false): void {
    const key = this.#options.rowKey ? this.#options.rowKey(row) : row;
    if (key !== this.#key || index !== this.#index[0]()) this.#setOpen(false);
    this.#key = key;
    this.element.hidden = false;
    this.element.setAttribute("aria-rowindex", String(index + 2));
    this.#index[1](index);
    this.#row[1](() => row);
    this.#bound[1](true);
    const heading = this.#options.rowHeading?.(row, index) ?? null;
    this.#heading[1](heading !== null);
    this.#showHeading(heading);
    if (heading === null || force)
      for (const cell of this.#cells) {
        if (!cell.text) continue;
        const text = heading === null ? cellText(cell.content, row, index) : "";
        if (cell.text.data !== text) cell.text.data = text;
      }
  }

  unbind(): void {
    this.#setOpen(false);
    this.#key = undefined;
    this.#bound[1](false);
    this.element.hidden = true;
  }

  setEdges(first: boolean, last: boolean): void {
    this.element.classList.toggle(styles.firstRow ?? "first-row", first);
    this.element.classList.toggle(styles.lastRow ?? "last-row", last);
  }

  #showHeading(heading: string | null): void {
    this.element.classList.toggle(styles.headingRow ?? "heading-row", heading !== null);
    if (heading === null) {
      this.#headingCell?.remove();
      this.#headingCell = undefined;
    } else {
      if (!this.#headingCell) {
        this.#headingCell = document.createElement("th");
        this.#headingCell.scope = "row";
        this.#headingCell.className = `${styles.cell ?? ""} ${styles.headingCell ?? ""}`;
        this.element.prepend(this.#headingCell);
      }
      this.#headingCell.colSpan = this.#options.visibleColumns();
      this.#headingCell.style.gridColumn = "1 / -1";
      this.#headingCell.textContent = heading;
    }
    for (const cell of this.#cells) cell.element.style.display = heading === null ? "" : "none";
  }

  #setOpen(open: boolean): void {
    if (open === this.#open[0]()) return;
    this.#open[1](open);
    const render = this.#options.accordion;
    const row = this.#row[0]();
    if (!render || !this.#bound[0]()) return;
    if (open) {
      if (!this.accordionElement) {
        const element = document.createElement("tr");
        element.className = styles.accordionRow ?? "";
        const cell = document.createElement("td");
        cell.className = styles.accordionCell ?? "";
        const inner = document.createElement("div");
        cell.append(inner);
        element.append(cell);
        this.accordionElement = element;
        this.#accordionDispose = createRoot((dispose) => {
          insert(
            inner,
            render(row, this.#index[0](), this.#open[0], (v) => this.#setOpen(v)),
          );
          return dispose;
        });
      }
      this.element.after(this.accordionElement);
      this.accordionElement.hidden = false;
      const element = this.accordionElement;
      requestAnimationFrame(() => {
        element.classList.add(styles.accordionVisible ?? "visible");
        this.#options.onAccordionHeight?.(this.#index[0](), element.offsetHeight);
      });
    } else if (this.accordionElement) {
      const element = this.accordionElement;
      element.classList.remove(styles.accordionVisible ?? "visible");
      element.hidden = true;
      this.#accordionDispose?.();
      this.#accordionDispose = undefined;
      element.remove();
      this.accordionElement = undefined;
      this.#options.onAccordionHeight?.(this.#index[0](), 0);
    }
  }

  #disposeCell(cell: CellSlot<T>): void {
    try {
      cell.dispose?.();
    } catch (error) {
      this.#options.onCleanupError(new Error("Table cell cleanup failed.", { cause: error }));
    }
    cell.element.remove();
  }

  dispose(): void {
    this.#setOpen(false);
    for (const cell of this.#cells) this.#disposeCell(cell);
    this.#cells = [];
    this.element.remove();
  }
}
