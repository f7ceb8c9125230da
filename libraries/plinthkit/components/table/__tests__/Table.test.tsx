// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { Table } from "../Table";
import type { ColumnDisplayProps, TableColumns } from "../table-column";

beforeAll(() => {
  stubResizeObserver();
  // jsdom has no PointerEvent; the drag reads its button, id and position.
  globalThis.PointerEvent ??= class extends MouseEvent {
    readonly pointerId: number;
    readonly pointerType: string;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
      this.pointerType = init.pointerType ?? "mouse";
    }
  } as unknown as typeof PointerEvent;
});
afterEach(cleanup);

type Row = { code: string; name: string };
const rows = (n: number): Row[] =>
  Array.from({ length: n }, (_, i) => ({ code: `C${i}`, name: `Nome ${i}` }));
const columns: TableColumns<Row> = {
  code: { title: "Codice", data: "code", sortable: true, resizable: true },
  name: { title: "Nome", text: (row) => row.name.toUpperCase() },
  badge: { title: "Badge", createCell: (cell) => <b>{cell.row().code}!</b> },
};
const display: ColumnDisplayProps[] = [
  { key: "code", width: "100px" },
  { key: "name", width: 1 },
  { key: "badge" },
];

const bodyRows = (container: HTMLElement) =>
  [...container.querySelectorAll("tbody:first-of-type tr")] as HTMLElement[];

describe("Table", () => {
  it("renders rows from the template and rebinds them in place", () => {
    const [data, setData] = createSignal<Row[] | null>(rows(10));
    const view = render(() => <Table data={data()} columns={columns} columnsDisplayProps={display} />);
    const first = bodyRows(view.container);
    expect(first).toHaveLength(10);
    expect(first[0]?.getAttribute("aria-rowindex")).toBe("2");
    expect(first[2]?.textContent).toBe("C2NOME 2C2!");
    setData(rows(3).map((row) => ({ ...row, code: row.code + "x" })));
    const after = bodyRows(view.container);
    expect(after).toHaveLength(10);
    expect(after[0]).toBe(first[0]);
    expect(after.filter((row) => row.hidden)).toHaveLength(7);
    expect(after[1]?.textContent).toBe("C1xNOME 1C1x!");
  });

  it.each([
    [null, "loading"],
    [[], "empty"],
  ])("shows the state body for %j", (data, kind) => {
    const view = render(() => <Table data={data} columns={columns} columnsDisplayProps={display} />);
    const state = view.container.querySelectorAll("tbody")[1] as HTMLElement;
    expect(state.hidden).toBe(false);
    expect(view.queryByRole("progressbar") !== null).toBe(kind === "loading");
  });

  it("sorts through three states and prefetches the next one", () => {
    vi.useFakeTimers();
    const onSort = vi.fn();
    const onPrefetch = vi.fn();
    const view = render(() => (
      <Table
        data={rows(2)}
        columns={columns}
        columnsDisplayProps={display}
        onSort={onSort}
        onPrefetch={onPrefetch}
      />
    ));
    const header = view.getByRole("columnheader", { name: /Codice/ });
    fireEvent.click(header);
    expect(header.getAttribute("aria-sort")).toBe("ascending");
    vi.advanceTimersByTime(90);
    expect(onPrefetch).toHaveBeenLastCalledWith("code", "descending");
    fireEvent.keyDown(header, { key: "Enter" });
    expect(header.getAttribute("aria-sort")).toBe("descending");
    fireEvent.click(header);
    expect(onSort.mock.calls).toEqual([
      ["code", "ascending"],
      ["code", "descending"],
      [null, "descending"],
    ]);
    fireEvent.pointerEnter(header);
    expect(onPrefetch).toHaveBeenLastCalledWith("code", "ascending");
    vi.useRealTimers();
  });

  it("turns a heading row into one cell across the visible columns", () => {
    const view = render(() => (
      <Table
        data={rows(3)}
        columns={columns}
        columnsDisplayProps={[...display.slice(0, 2), { key: "badge", hidden: true }]}
        rowHeading={(_, index) => (index === 1 ? "Gruppo" : null)}
      />
    ));
    const heading = bodyRows(view.container)[1];
    const cell = heading?.querySelector("th");
    expect(cell?.textContent).toBe("Gruppo");
    expect(cell?.colSpan).toBe(2);
    expect([...(heading?.querySelectorAll("td") ?? [])].every((td) => td.style.display === "none")).toBe(
      true,
    );
  });

  it("resizes by keyboard and reports the width, never below the minimum", () => {
    const onColumnResize = vi.fn();
    const view = render(() => (
      <Table data={rows(1)} columns={columns} columnsDisplayProps={display} onColumnResize={onColumnResize} />
    ));
    const handle = view.getByRole("button", { name: "Resize column: Codice" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    // jsdom measures 0px: the step lands on the 48px minimum.
    expect(onColumnResize).toHaveBeenLastCalledWith("code", 48);
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(onColumnResize).toHaveBeenLastCalledWith("code", 56);
  });

  it("reuses cells of columns that stay when the display list changes", () => {
    const [shown, setShown] = createSignal(display);
    const view = render(() => <Table data={rows(2)} columns={columns} columnsDisplayProps={shown()} />);
    const badge = bodyRows(view.container)[0]?.querySelector("b");
    setShown([{ key: "badge" }, { key: "code", width: "100px" }]);
    const row = bodyRows(view.container)[0];
    expect(row?.querySelector("b")).toBe(badge);
    expect(row?.textContent).toBe("C0!C0");
  });

  it("calls the column settings with its button and does not sort", () => {
    const onColumnSettings = vi.fn();
    const onSort = vi.fn();
    const view = render(() => (
      <Table
        data={rows(1)}
        columns={columns}
        columnsDisplayProps={display}
        onSort={onSort}
        onColumnSettings={onColumnSettings}
      />
    ));
    const button = view.getByRole("button", { name: "Column settings" });
    fireEvent.click(button);
    expect(onColumnSettings).toHaveBeenCalledWith(button);
    expect(onSort).not.toHaveBeenCalled();
  });

  it.each([
    [-500, undefined, 48],
    [-500, 80, 80],
    [130, undefined, 130],
  ])("drags a resize by %d px with minimum %s to %d px", (movement, minWidth, expected) => {
    const onColumnResize = vi.fn();
    const resizable: TableColumns<Row> = {
      code: { title: "Codice", data: "code", resizable: true, minWidth },
    };
    const view = render(() => (
      <Table
        data={rows(1)}
        columns={resizable}
        columnsDisplayProps={[{ key: "code" }]}
        onColumnResize={onColumnResize}
      />
    ));
    const handle = view.getByRole("button", { name: "Resize column: Codice" });
    fireEvent.pointerDown(handle, { button: 0, pointerId: 1, clientX: 0 });
    fireEvent.pointerMove(window, { pointerId: 1, clientX: movement });
    fireEvent.pointerUp(window, { pointerId: 1, clientX: movement });
    expect(onColumnResize).toHaveBeenCalledWith("code", expected);
  });

  it("opens an accordion row below its row and closes it when the row is rebound", () => {
    const [data, setData] = createSignal(rows(2));
    const toggles: ((open: boolean) => void)[] = [];
    const withToggle: TableColumns<Row> = {
      ...columns,
      badge: {
        title: "Badge",
        createCell: (cell) => {
          toggles.push(cell.setAccordionOpen);
          return <span>{cell.accordionOpen() ? "open" : "closed"}</span>;
        },
      },
    };
    const view = render(() => (
      <Table
        data={data()}
        columns={withToggle}
        columnsDisplayProps={display}
        rowKey={(row) => row.code}
        accordion={(row) => <p>Dettaglio {row.code}</p>}
      />
    ));
    toggles[0]?.(true);
    expect(view.getByText("Dettaglio C0")).toBeTruthy();
    expect(bodyRows(view.container)[0]?.textContent).toContain("open");
    setData([{ code: "Z", name: "z" }, ...rows(1)]);
    expect(view.queryByText("Dettaglio C0")).toBeNull();
  });
});
