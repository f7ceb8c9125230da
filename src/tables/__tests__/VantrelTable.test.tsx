// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal, type JSX } from "solid-js";
import {
  createConnection,
  createQueryClient,
  QueryClientProvider,
  type TableColumns,
  type VirtualTableSource,
} from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { fakeClient } from "../../tavix/__tests__/hookHarness";
import { ConnectionProvider } from "../../tavix/connection";
import { VantrelTable } from "../VantrelTable";
import { EMPTY_VIEW_MESSAGE, emptySource, VantrelVirtualTable } from "../VantrelVirtualTable";

const exportTable = vi.hoisted(() => vi.fn());
vi.mock("../../tavix-api", () => ({ api: { table_exports: { export_table: exportTable } } }));

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  } as unknown as typeof ResizeObserver;
});
afterEach(() => {
  cleanup();
  exportTable.mockReset();
  delete (globalThis as Record<string, unknown>).showSaveFilePicker;
});

type Row = { code: string; qty: number };
const columns: TableColumns<Row> = {
  code: { title: "Codice", data: "code" },
  qty: { title: "Quantità", data: "qty" },
};
const display = [{ key: "code" }, { key: "qty", hidden: true }];

/** The providers the application puts around every screen, with a connection that opens at once. */
function withEnvironment(view: () => JSX.Element, enabled = true) {
  return () => {
    const connection = createConnection<TavixClient>({
      enabled,
      connect: async () => ({
        client: fakeClient("c"),
        closed: new Promise(() => undefined),
        close: () => undefined,
      }),
      retryPolicy: () => null,
    });
    return (
      <QueryClientProvider client={createQueryClient()}>
        <ConnectionProvider connection={connection}>{view()}</ConnectionProvider>
      </QueryClientProvider>
    );
  };
}

const openExportMenu = async (view: ReturnType<typeof render>, entry: RegExp) => {
  fireEvent.click(view.getByRole("button", { name: "Export" }));
  fireEvent.click(await screen.findByRole("menuitem", { name: entry }));
};

describe("VantrelTable", () => {
  it("shows the loading state with a count of 0 and exports an empty table under its file name", async () => {
    const written: unknown[] = [];
    const picker = vi.fn(async (_options: { suggestedName: string }) => ({
      createWritable: async () => ({
        write: async (chunk: Uint8Array) => void written.push(chunk),
        close: async () => undefined,
        abort: async () => undefined,
      }),
    }));
    (globalThis as Record<string, unknown>).showSaveFilePicker = picker;
    let index = 0;
    exportTable.mockResolvedValue({
      stream: {
        next: async () =>
          index++ === 0 ? { done: false, value: new Uint8Array([9]) } : { done: true, value: undefined },
        cancel: async () => undefined,
      },
    });
    const view = render(
      withEnvironment(() => (
        <VantrelTable
          data={null}
          columns={columns}
          columnsDisplayProps={display}
          exportName="Giacenze"
          exportFileName="magazzino"
        />
      )),
    );
    expect(view.getByRole("progressbar")).toBeTruthy();
    expect(view.container.textContent).toContain("0rows");
    expect(view.getAllByRole("columnheader").map((th) => th.textContent)).toEqual(["Codice"]);
    // The connection opens on the next turns.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await openExportMenu(view, /Export to Excel/);
    await waitFor(() => expect(written).toHaveLength(1));
    expect(picker.mock.calls[0]?.[0]).toMatchObject({ suggestedName: "magazzino.xlsx" });
    expect(exportTable).toHaveBeenCalledWith(
      { name: "Giacenze", columns: [expect.objectContaining({ name: "Codice", strings: [] })] },
      { variant: "Xlsx" },
    );
  });

  it("counts the export rows and reads them through the data reader", async () => {
    const picker = vi.fn(async () => {
      throw new DOMException("closed", "AbortError");
    });
    (globalThis as Record<string, unknown>).showSaveFilePicker = picker;
    const data = [{ code: "A", qty: 1 }];
    const exportData = [
      { code: "X", qty: 1 },
      { code: "Y", qty: 2 },
    ];
    const view = render(
      withEnvironment(() => (
        <VantrelTable
          data={data}
          exportData={exportData}
          columns={columns}
          columnsDisplayProps={display}
          exportName="T"
        />
      )),
    );
    expect(view.container.textContent).toContain("2rows");
    await new Promise((resolve) => setTimeout(resolve, 0));
    await openExportMenu(view, /Export to PDF/);
    await waitFor(() => expect(picker).toHaveBeenCalledTimes(1));
    // A cancelled picker makes no server call.
    expect(exportTable).not.toHaveBeenCalled();
  });

  it("without a connection presents the failure and opens no save picker", async () => {
    const picker = vi.fn();
    (globalThis as Record<string, unknown>).showSaveFilePicker = picker;
    const presented = vi.fn();
    const onError = (event: Event) => presented((event as CustomEvent<string>).detail);
    window.addEventListener("vantrel:rpc-error", onError);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      const view = render(
        withEnvironment(
          () => <VantrelTable data={[]} columns={columns} columnsDisplayProps={display} exportName="T" />,
          false,
        ),
      );
      await openExportMenu(view, /Export to Excel/);
      await waitFor(() => expect(presented).toHaveBeenCalledWith("Connessione non disponibile."));
      expect(picker).not.toHaveBeenCalled();
      expect(exportTable).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("vantrel:rpc-error", onError);
      vi.mocked(console.error).mockRestore();
    }
  });
});

describe("VantrelVirtualTable", () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ code: `C${i}`, qty: i }));
  const source = (n: number): VirtualTableSource<Row> => ({
    initialPage: { count: n, rows: rows(Math.min(n, 100)) },
    pageSize: 100,
    loadPage: (index) => rows(100).map((row) => ({ ...row, qty: row.qty + index * 100 })),
  });

  it("keeps the last count while a new stream opens", () => {
    const [current, setCurrent] = createSignal<VirtualTableSource<Row> | null>(source(500));
    const callbacks = { xlsx: vi.fn(), pdf: vi.fn() };
    const view = render(() => (
      <VantrelVirtualTable
        source={current}
        columns={columns}
        columnsDisplayProps={display}
        exportCallbacks={callbacks}
      />
    ));
    expect(view.container.textContent).toContain("500rows");
    setCurrent(null);
    expect(view.container.textContent).toContain("500rows");
    expect(view.getByRole("table").hasAttribute("data-virtual-loading")).toBe(true);
  });

  it("shows no bar without export callbacks and an empty table before any source", () => {
    const view = render(() => (
      <VantrelVirtualTable source={() => null} columns={columns} columnsDisplayProps={display} />
    ));
    expect(view.queryByRole("button", { name: "Export" })).toBeNull();
    expect(view.getByRole("table").getAttribute("aria-rowcount")).toBe("1");
  });

  it("has an empty placeholder source whose list refuses rows", () => {
    const rows = emptySource.initialPage.rows as unknown as {
      length: number;
      get(i: number): unknown;
    } & Iterable<unknown>;
    expect([rows.length, [...rows], emptySource.pageSize]).toEqual([0, [], 1]);
    expect(() => rows.get(0)).toThrow(EMPTY_VIEW_MESSAGE);
    expect(emptySource.loadPage(3, new AbortController().signal)).toBe(rows);
  });
});
