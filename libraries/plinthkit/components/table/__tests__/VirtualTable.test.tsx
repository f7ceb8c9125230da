// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal, onCleanup } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { Pagination } from "../Pagination";
import { VirtualTable } from "../VirtualTable";
import type { TableColumns } from "../table-column";
import type { VirtualTableSource } from "../virtual-table-layout";

beforeAll(stubResizeObserver);
afterEach(cleanup);

type Row = { id: number };
const columns: TableColumns<Row> = { id: { title: "Id", data: "id" } };
const display = [{ key: "id" }];
const rowsFrom = (first: number, count: number): Row[] =>
  Array.from({ length: count }, (_, i) => ({ id: first + i }));

function source(
  total: number,
  pageSize: number,
  load?: (index: number) => Row[] | Promise<Row[]>,
): VirtualTableSource<Row> {
  return Object.freeze({
    initialPage: { count: total, rows: rowsFrom(0, Math.min(total, pageSize)) },
    pageSize,
    loadPage:
      load ?? ((index: number) => rowsFrom(index * pageSize, Math.min(pageSize, total - index * pageSize))),
  });
}

const shownIds = (container: HTMLElement) =>
  [...container.querySelectorAll("tr[aria-rowindex]")]
    .filter(
      (row) =>
        !(row as HTMLElement).hidden && row.closest("[aria-hidden=true]") === null && !row.closest("thead"),
    )
    .map((row) => Number(row.textContent));

describe("VirtualTable", () => {
  it("renders a bounded window of rows with the whole count in aria-rowcount", async () => {
    const view = render(() => (
      <VirtualTable source={source(1_000_000, 100)} columns={columns} columnsDisplayProps={display} />
    ));
    expect(view.getByRole("table").getAttribute("aria-rowcount")).toBe("1000001");
    await waitFor(() => expect(shownIds(view.container).length).toBeGreaterThan(0));
    const ids = shownIds(view.container);
    // 16 rows of 48px fill the 768px window; 17 rows can touch 3 chunks, so 5 chunks of 16 are kept.
    expect(ids).toEqual(Array.from({ length: 80 }, (_, i) => i));
    expect(view.getByRole("navigation", { name: "Pagination" })).toBeTruthy();
  });

  it("shows the empty strip and no pagination for an empty result", () => {
    const view = render(() => (
      <VirtualTable source={source(0, 10)} columns={columns} columnsDisplayProps={display} />
    ));
    expect(view.queryByRole("navigation")).toBeNull();
    const state = [...view.container.querySelectorAll("tbody")].at(-1) as HTMLElement;
    expect(state.hidden).toBe(false);
  });

  it("fails a page that returns the wrong number of rows and reports it", async () => {
    const onPageLoadError = vi.fn();
    const broken = source(300, 100, (index) => rowsFrom(index * 100, 99));
    render(() => (
      <VirtualTable
        source={broken}
        columns={columns}
        columnsDisplayProps={display}
        chunkSize={50}
        overscanPx={10_000}
        onPageLoadError={onPageLoadError}
      />
    ));
    await waitFor(() => expect(onPageLoadError).toHaveBeenCalled());
    expect(onPageLoadError.mock.calls[0]?.[0]).toHaveProperty(
      "message",
      "VirtualTable data page 1 returned 99 rows; expected 100.",
    );
    expect(onPageLoadError.mock.calls[0]?.[1]).toBe(1);
  });

  it("aborts pending loads when the source changes", async () => {
    const signals: AbortSignal[] = [];
    const pending = source(300, 100, (_) => new Promise<Row[]>(() => undefined));
    const slow: VirtualTableSource<Row> = {
      ...pending,
      loadPage: (index, signal) => (signals.push(signal), pending.loadPage(index, signal)),
    };
    const [current, setCurrent] = createSignal(slow);
    render(() => (
      <VirtualTable
        source={current()}
        columns={columns}
        columnsDisplayProps={display}
        chunkSize={50}
        overscanPx={10_000}
      />
    ));
    await waitFor(() => expect(signals.length).toBeGreaterThan(0));
    setCurrent(source(5, 100));
    expect(signals.every((signal) => signal.aborted)).toBe(true);
  });

  it.each([
    [
      "a cell of its third row fails",
      new Set<number>(),
      "VirtualTable could not construct its detached row chunk.",
    ],
    [
      "its first row cannot be cleaned up either",
      new Set([0]),
      "VirtualTable chunk construction and cleanup failed.",
    ],
  ])("cleans up a chunk whose body cannot be built when %s", async (_, failingCleanups, message) => {
    // The failure is raised from a timer once the other chunks are in place.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const cleaned: number[] = [];
    const failing: TableColumns<Row> = {
      id: {
        title: "Id",
        createCell: (cell) => {
          const id = cell.row().id;
          if (id === 2) throw new Error("cell failed");
          onCleanup(() => {
            cleaned.push(id);
            if (failingCleanups.has(id)) throw new Error("cleanup failed");
          });
          return String(id);
        },
      },
    };
    const view = render(() => (
      <VirtualTable source={source(10, 100)} columns={failing} columnsDisplayProps={display} />
    ));
    try {
      for (let i = 0; i < 10; i++) await Promise.resolve();
      expect(() => vi.runOnlyPendingTimers()).toThrow(message);
    } finally {
      vi.useRealTimers();
    }
    expect(cleaned).toEqual([0, 1]);
    expect(shownIds(view.container)).toEqual([]);
  });

  it("collects the failures of cleaning up the chunks of the display page it leaves", async () => {
    const [page, setPage] = createSignal(0);
    const failing: TableColumns<Row> = {
      id: {
        title: "Id",
        createCell: (cell) => {
          onCleanup(() => {
            throw new Error(`row ${cell.row().id}`);
          });
          return String(cell.row().id);
        },
      },
    };
    // 48px rows under a 480px maximum: display pages of 10 rows.
    const view = render(() => (
      <VirtualTable
        source={source(30, 10)}
        columns={failing}
        columnsDisplayProps={display}
        maxScrollHeightPx={480}
        displayPage={page()}
      />
    ));
    await waitFor(() => expect(shownIds(view.container).length).toBeGreaterThan(1));
    expect(() => setPage(1)).toThrow("VirtualTable display page cleanup failed.");
  });

  it.each([
    [{ rowHeightRem: 0 }, "VirtualTable rowHeightRem must be a positive finite number."],
    [{ chunkSize: 200 }, "VirtualTable chunkSize cannot exceed source.pageSize."],
  ])("raises configuration errors at once (%j)", (options, message) => {
    expect(() =>
      render(() => (
        <VirtualTable source={source(10, 100)} columns={columns} columnsDisplayProps={display} {...options} />
      )),
    ).toThrow(message);
  });
});

describe("Pagination", () => {
  it("moves by one and marks the current page", () => {
    const onChange = vi.fn();
    const view = render(() => <Pagination page={0} pageCount={3} onChange={onChange} />);
    expect(view.getByRole("button", { name: "Page 1" }).getAttribute("aria-current")).toBe("page");
    expect((view.getByRole("button", { name: "Previous page" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(view.getByRole("button", { name: "Next page" }));
    fireEvent.click(view.getByRole("button", { name: "Page 3" }));
    expect(onChange.mock.calls).toEqual([[1], [2]]);
  });

  it("prefetches what the next button would select, again when the page changes", () => {
    const onPrefetch = vi.fn();
    const [page, setPage] = createSignal(0);
    const view = render(() => <Pagination page={page()} pageCount={5} onPrefetch={onPrefetch} />);
    fireEvent.pointerEnter(view.getByRole("button", { name: "Next page" }));
    setPage(1);
    expect(onPrefetch.mock.calls).toEqual([[1], [2]]);
  });
});
