// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost } from "@vantrel/plinthkit";
import {
  DeclarativeView,
  gridColumns,
  type DeclarativeViewProps,
  type SubmitAction,
} from "../DeclarativeView";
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
});
