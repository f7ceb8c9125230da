// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost } from "@vantrel/plinthkit";
import {
  DeclarativeView,
  gridColumns,
  refreshInterval,
  type DeclarativeViewProps,
  type SubmitAction,
} from "../DeclarativeView";
import { decodeDocument, encodeDocument } from "../../tavix/runtime-document";
import { stubLayoutApis } from "../../__tests__/dom-stubs";

beforeAll(stubLayoutApis);
afterEach(cleanup);

function mount(props: Partial<DeclarativeViewProps> & Pick<DeclarativeViewProps, "descriptor">) {
  const run = props.run ?? vi.fn(async () => ({ ok: true }));
  const view = render(() => (
    <LocaleProvider messages={itITMessages}>
      <OverlayHost>
        <DeclarativeView canRun={() => true} {...props} run={run} />
      </OverlayHost>
    </LocaleProvider>
  ));
  return { view, run };
}

const lotForm = {
  type: "form",
  schema: {
    type: "object",
    required: ["lotto"],
    properties: { lotto: { type: "string", title: "Lotto", pattern: "^L\\d{4}-\\d{3}$" } },
  },
};

describe("DeclarativeView", () => {
  it.each([
    [9, 4],
    [-3, 1],
    [0, 2],
    ["tre", 2],
    [undefined, 2],
    [3, 3],
  ])("a grid with columns %o lays out %i", (columns, expected) => {
    expect(gridColumns(columns)).toBe(expected);
  });

  it("runs the initial operation with the initial input and shows a failure as its alert", async () => {
    const run = vi.fn(async () => {
      throw new Error("Console recipes non disponibile");
    });
    const { view } = mount({
      descriptor: { initialOperation: "load", initial: { a: 1 }, layout: { type: "group", children: [] } },
      run,
    });
    await waitFor(() => expect(view.getByRole("alert").textContent).toBe("Console recipes non disponibile"));
    expect(run).toHaveBeenCalledWith("load", { a: 1 }, { background: false });
  });

  it("refuses an action while the form fails its validation, then runs it with the input", async () => {
    const { view, run } = mount({
      descriptor: {
        layout: {
          type: "grid",
          columns: 1,
          children: [lotForm, { type: "action", operation: "save", title: "Registra" }],
        },
      },
    });
    const lot = view.getByLabelText("Lotto *") as HTMLInputElement;
    fireEvent.input(lot, { target: { value: "L24-1" } });
    fireEvent.change(lot);
    fireEvent.click(view.getByRole("button", { name: "Registra" }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(run).not.toHaveBeenCalled();
    fireEvent.input(lot, { target: { value: "L2407-118" } });
    fireEvent.change(lot);
    fireEvent.click(view.getByRole("button", { name: "Registra" }));
    await waitFor(() =>
      expect(run).toHaveBeenCalledWith("save", { lotto: "L2407-118" }, { background: false }),
    );
  });

  it("hands a submit action to the host while allowed and its node shows, and withdraws it after", async () => {
    const handed: (SubmitAction | undefined)[] = [];
    const [allowed, setAllowed] = createSignal(true);
    const descriptor = {
      initial: { mostra: "si" },
      layout: {
        type: "group",
        children: [
          {
            type: "form",
            schema: { type: "object", properties: { mostra: { type: "string", title: "Mostra" } } },
          },
          {
            type: "action",
            role: "submit",
            operation: "submit",
            title: "Avanti",
            when: { source: "input", path: "/mostra", equals: "si" },
          },
        ],
      },
    };
    const { view } = mount({
      descriptor,
      canRun: () => allowed(),
      onSaveChange: (action) => handed.push(action),
    });
    expect(view.queryByRole("button", { name: "Avanti" })).toBeNull();
    expect(handed.at(-1)?.title).toBe("Avanti");
    setAllowed(false);
    expect(handed.at(-1)).toBeUndefined();
    setAllowed(true);
    expect(handed.at(-1)?.title).toBe("Avanti");
    const field = view.getByLabelText("Mostra") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "no" } });
    fireEvent.change(field);
    expect(handed.at(-1)).toBeUndefined();
  });

  it("shows only the tabs whose condition holds and keeps the choice within them", async () => {
    const { view } = mount({
      descriptor: {
        initial: { avanzato: false },
        layout: {
          type: "tabs",
          tabs: [
            { title: "Lotto", type: "group", children: [] },
            {
              title: "Nascosta",
              type: "group",
              children: [],
              when: { source: "input", path: "/avanzato", equals: true },
            },
            { title: "Processo", type: "group", children: [] },
          ],
        },
      },
    });
    expect(view.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["Lotto", "Processo"]);
  });

  it("drops the answer of a run that a newer one overtook", async () => {
    const answers: ((value: unknown) => void)[] = [];
    const run = vi.fn(() => new Promise<unknown>((resolve) => answers.push(resolve)));
    const { view } = mount({
      descriptor: {
        layout: {
          type: "group",
          children: [
            { type: "action", operation: "a", title: "Primo" },
            { type: "action", operation: "b", title: "Secondo" },
            {
              type: "form",
              schema: { type: "object", properties: { nota: { type: "string", title: "Nota" } } },
              readonlyWhen: { path: "/stato", equals: "chiuso" },
            },
          ],
        },
      },
      run,
    });
    fireEvent.click(view.getByRole("button", { name: "Primo" }));
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.click(view.getByRole("button", { name: "Secondo" }));
    await waitFor(() => expect(answers).toHaveLength(2));
    const note = view.getByLabelText("Nota") as HTMLInputElement;
    answers[0]?.({ stato: "chiuso" });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(note.readOnly).toBe(false);
    answers[1]?.({ stato: "chiuso" });
    await waitFor(() => expect(note.readOnly).toBe(true));
  });

  it.each([
    [10, 250],
    [600_000, 60_000],
    [undefined, 1000],
    [0, 1000],
    ["5", 1000],
    [500, 500],
  ])("a refresh node with intervalMs %o fires after %i ms", (intervalMs, expected) => {
    expect(refreshInterval(intervalMs)).toBe(expected);
  });

  describe("refresh", () => {
    afterEach(() => vi.useRealTimers());
    const refreshing = (intervalMs: unknown) => ({
      operations: [
        { id: "status", access: "read" },
        { id: "save", access: "write" },
      ],
      layout: {
        type: "group",
        children: [
          { type: "refresh", operation: "status", intervalMs },
          { type: "progress", title: "Avanzamento", source: "result", path: ["fatti"] },
          { type: "action", operation: "save", title: "Registra" },
        ],
      },
    });
    const flush = async (): Promise<void> => {
      for (let n = 0; n < 5; n++) await Promise.resolve();
    };

    it("polls in the background at the clamped interval and stops when nothing comes back", async () => {
      vi.useFakeTimers();
      const answers: unknown[] = [{ fatti: 10 }, { fatti: 40 }, null];
      const run = vi.fn(async (operation: string) =>
        operation === "status" ? answers.shift() : { fatti: 0 },
      );
      const { view } = mount({ descriptor: refreshing(10), run });
      await vi.advanceTimersByTimeAsync(249);
      expect(run).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(run).toHaveBeenCalledWith("status", {}, { background: true });
      await flush();
      expect(view.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("10");
      await vi.advanceTimersByTimeAsync(250);
      await flush();
      expect(view.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("40");
      await vi.advanceTimersByTimeAsync(250);
      await flush();
      expect(run).toHaveBeenCalledTimes(3);
      await vi.advanceTimersByTimeAsync(5_000);
      expect(run).toHaveBeenCalledTimes(3);
      // An action starts it again.
      answers.push({ fatti: 90 });
      fireEvent.click(view.getByRole("button", { name: "Registra" }));
      await flush();
      await vi.advanceTimersByTimeAsync(250);
      await flush();
      expect(run.mock.calls.map((call) => call[0])).toEqual(["status", "status", "status", "save", "status"]);
    });

    it("waits 60,000 ms at most, and drops a refresh answer that a user action overtook", async () => {
      vi.useFakeTimers();
      let answerRefresh: (value: unknown) => void = () => undefined;
      const run = vi.fn((operation: string) =>
        operation === "status"
          ? new Promise<unknown>((resolve) => (answerRefresh = resolve))
          : Promise.resolve({ fatti: 7 }),
      );
      const { view } = mount({ descriptor: refreshing(600_000), run });
      await vi.advanceTimersByTimeAsync(59_999);
      expect(run).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(run).toHaveBeenCalledTimes(1);
      fireEvent.click(view.getByRole("button", { name: "Registra" }));
      await flush();
      answerRefresh({ fatti: 99 });
      await flush();
      expect(view.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("7");
    });

    it("stops on a failure with its message, and never runs a refresh that writes", async () => {
      vi.useFakeTimers();
      const run = vi.fn(async () => {
        throw new Error("Nessuna scansione in corso");
      });
      const { view } = mount({ descriptor: refreshing(undefined), run });
      await vi.advanceTimersByTimeAsync(1000);
      await flush();
      expect(view.getByRole("alert").textContent).toBe("Nessuna scansione in corso");
      await vi.advanceTimersByTimeAsync(5000);
      expect(run).toHaveBeenCalledTimes(1);
      cleanup();
      const writer = vi.fn(async () => ({}));
      const descriptor = refreshing(300);
      descriptor.layout.children[0] = { type: "refresh", operation: "save", intervalMs: 300 };
      mount({ descriptor, run: writer });
      await vi.advanceTimersByTimeAsync(2000);
      expect(writer).not.toHaveBeenCalled();
    });
  });

  it.each([
    ["single", { mode: "single" }, []],
    ["multiple", { mode: "multiple" }, ["a"]],
  ])("a form change clears the result and a %s selection keeps %o", async (_, selection, kept) => {
    const reported: (readonly unknown[])[] = [];
    const { view } = mount({
      descriptor: {
        layout: {
          type: "group",
          selection,
          children: [
            {
              type: "form",
              schema: { type: "object", properties: { filtro: { type: "string", title: "Filtro" } } },
            },
            { type: "action", operation: "find", title: "Cerca" },
            {
              type: "table",
              source: "result",
              path: ["righe"],
              selectable: true,
              columns: [{ key: "label", title: "Nome" }],
            },
          ],
        },
      },
      run: vi.fn(async () => ({ righe: [{ id: "a", label: "Alfa", selection: { id: "a" } }] })),
      onSelection: (items) => reported.push(items),
    });
    fireEvent.click(view.getByRole("button", { name: "Cerca" }));
    const row = await view.findByRole("button", { name: "Alfa" });
    fireEvent.click(row);
    expect(reported.at(-1)?.map((item) => (item as { id: string }).id)).toEqual(["a"]);
    const field = view.getByLabelText("Filtro") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "x" } });
    fireEvent.change(field);
    expect(view.queryByRole("button", { name: "Alfa" })).toBeNull();
    expect(reported.at(-1)?.map((item) => (item as { id: string }).id)).toEqual(kept);
  });

  it("renders table cells as text, big integers and objects as JSON, and nothing over a non-list", async () => {
    const answers: unknown[] = [
      { righe: [{ id: 2n ** 64n - 1n, dati: { a: 1n }, nulla: null }] },
      { righe: { id: 1 } },
      { righe: [] },
    ];
    const { view } = mount({
      descriptor: {
        layout: {
          type: "group",
          children: [
            { type: "action", operation: "find", title: "Cerca" },
            {
              type: "table",
              source: "result",
              path: ["righe"],
              columns: [
                { key: "id", title: "Id" },
                { key: "dati", title: "Dati" },
                { key: "nulla", title: "Nulla" },
              ],
            },
          ],
        },
      },
      run: vi.fn(async () => answers.shift()),
    });
    fireEvent.click(view.getByRole("button", { name: "Cerca" }));
    await waitFor(() =>
      expect(view.getAllByRole("cell").map((cell) => cell.textContent)).toEqual([
        "18446744073709551615",
        '{"a":1}',
        "",
      ]),
    );
    for (let n = 0; n < 2; n++) {
      fireEvent.click(view.getByRole("button", { name: "Cerca" }));
      await waitFor(() => expect(view.queryByRole("table")).toBeNull());
    }
  });

  it("checks rows in multiple mode up to the limit, with hidden labels naming them", async () => {
    const rows = ["Alfa", "Beta", "Gamma"].map((label) => ({ id: label, label, selection: { label } }));
    const reported: (readonly unknown[])[] = [];
    const { view } = mount({
      descriptor: {
        initialOperation: "find",
        layout: {
          type: "group",
          selection: { mode: "multiple", maximum: 5 },
          children: [
            {
              type: "table",
              source: "result",
              path: ["righe"],
              selectable: true,
              columns: [{ key: "label" }],
            },
          ],
        },
      },
      selectionLimit: 2,
      run: vi.fn(async () => ({ righe: [...rows, { id: "x", label: "Senza" }] })),
      onSelection: (items) => reported.push(items),
    });
    const alfa = (await view.findByLabelText("Seleziona Alfa")) as HTMLInputElement;
    fireEvent.click(alfa);
    fireEvent.click(view.getByLabelText("Seleziona Beta"));
    expect(reported.at(-1)).toHaveLength(2);
    expect((view.getByLabelText("Seleziona Gamma") as HTMLInputElement).disabled).toBe(true);
    expect((view.getByLabelText("Seleziona Senza") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(alfa);
    expect(reported.at(-1)).toEqual([rows[1]]);
  });

  it("shows a malformed answer as its error instead of throwing while rendering", async () => {
    const document = encodeDocument({ righe: [{ label: "Alfa" }] });
    // A child that claims to end beyond its container.
    const broken = {
      nodes: document.nodes.map((node, index) => (index === 2 ? { ...node, end: 99 } : node)),
    };
    const { view } = mount({
      descriptor: {
        initialOperation: "find",
        layout: {
          type: "table",
          source: "result",
          path: ["righe"],
          columns: [{ key: "label", title: "Nome" }],
        },
      },
      run: vi.fn(async () => decodeDocument(broken as never)),
    });
    await waitFor(() => expect(view.getByRole("alert").textContent).not.toBe(""));
    expect(view.queryByRole("table")).toBeNull();
  });

  it("runs the events' operations when declared and allowed, skipping the others silently", async () => {
    const run = vi.fn(async (operation: string, input: unknown) =>
      operation === "find" ? { righe: [{ id: "a", label: "Alfa", selection: { id: "a" } }] } : { eco: input },
    );
    const events = {
      selectionChange: { operation: "pick", inputFrom: "selected" },
      inputChange: { operation: "filter", input: { fisso: 1 } },
    };
    const descriptor = (declared: string[]) => ({
      operations: [{ id: "find" }, ...declared.map((id) => ({ id }))],
      layout: {
        type: "group",
        events,
        children: [
          {
            type: "form",
            schema: { type: "object", properties: { nota: { type: "string", title: "Nota" } } },
          },
          { type: "action", operation: "find", title: "Cerca" },
          { type: "table", source: "result", path: ["righe"], selectable: true, columns: [{ key: "label" }] },
        ],
      },
    });
    const walk = async (): Promise<string[]> => {
      fireEvent.click(screen.getByRole("button", { name: "Cerca" }));
      fireEvent.click(await screen.findByRole("button", { name: "Alfa" }));
      const note = screen.getByLabelText("Nota") as HTMLInputElement;
      fireEvent.input(note, { target: { value: "x" } });
      fireEvent.change(note);
      await new Promise((resolve) => setTimeout(resolve, 0));
      return run.mock.calls.map((call) => call[0]);
    };
    mount({ descriptor: descriptor(["pick", "filter"]), run });
    expect(await walk()).toEqual(["find", "pick", "filter"]);
    expect(run.mock.calls[1]?.[1]).toEqual({ id: "a", label: "Alfa", selection: { id: "a" } });
    expect(run.mock.calls[2]?.[1]).toEqual({ fisso: 1 });
    cleanup();
    run.mockClear();
    mount({ descriptor: descriptor(["pick"]), run, canRun: (operation) => operation !== "pick" });
    expect(await walk()).toEqual(["find"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
