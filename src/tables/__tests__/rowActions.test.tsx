// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import {
  DeleteConfirm,
  defineWindow,
  IconButton,
  OverlayHost,
  Table,
  WindowManagerContext,
  type WindowBuilder,
  type WindowManagerObject,
} from "@vantrel/plinthkit";
import { createSignal, type JSX } from "solid-js";
import { BroadcastDelete, createRowAtOpen, OpenButton } from "../rowActions";
import { stubLayoutApis } from "../../__tests__/dom-stubs";
import { BroadcastMutationContext } from "../../remote-services/broadcastMutation";
import { createInvalidationCoordinator } from "../../remote-services/invalidationCoordinator";
import { PartnerRowActions } from "../../modules/fornitori/partnerRowActions";

beforeAll(stubLayoutApis);
afterEach(cleanup);

const noWindows: WindowManagerObject = {
  open: () => ({ show() {}, close() {}, onHide: () => () => {}, onBeforeClose: () => () => {} }),
  show: () => undefined,
  close: () => undefined,
  owner: null,
};

/** The providers a row's actions need (no delete is pressed here). */
const inList = (content: () => JSX.Element) =>
  render(() => (
    <OverlayHost>
      <BroadcastMutationContext.Provider value={createInvalidationCoordinator(() => 1)}>
        <WindowManagerContext.Provider value={noWindows}>{content()}</WindowManagerContext.Provider>
      </BroadcastMutationContext.Provider>
    </OverlayHost>
  ));

describe("OpenButton", () => {
  it("prefetches its window with the row's arguments when pointed at, and opens it when pressed", async () => {
    const prefetched = vi.fn();
    const target = defineWindow<{ idOrdine: number }, object>("Visualizza ordine", () => null, {
      prefetch: (args) => prefetched(args),
    });
    const opened: { builder: WindowBuilder<unknown>; args: unknown }[] = [];
    const manager: WindowManagerObject = {
      open: (builder, args) => {
        opened.push({ builder: builder as WindowBuilder<unknown>, args });
        return { show() {}, close() {}, onHide: () => () => {}, onBeforeClose: () => () => {} };
      },
      show: () => undefined,
      close: () => undefined,
      owner: null,
    };
    render(() => (
      <WindowManagerContext.Provider value={manager}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={target}
          args={{ idOrdine: 7 }}
        />
      </WindowManagerContext.Provider>
    ));
    const button = screen.getByRole("button", { name: "Visualizza" });
    expect(button.getAttribute("title")).toBe("Visualizza");

    fireEvent.mouseEnter(button);
    expect(prefetched).toHaveBeenCalledWith({ idOrdine: 7 });
    expect(opened).toEqual([]);

    fireEvent.click(button);
    expect(opened).toEqual([{ builder: target, args: { idOrdine: 7 } }]);
  });
});

describe("delete, view and edit of a row", () => {
  const target = defineWindow<{ idCliente: number }, object>("Cliente", () => null);
  const labels = () => screen.queryAllByRole("button").map((button) => button.getAttribute("aria-label"));

  it.each([
    [{ remove: true, view: true, edit: true }, ["Elimina cliente", "Visualizza", "Modifica"]],
    [{ remove: false, view: true, edit: false }, ["Visualizza"]],
    [{ remove: true, view: false, edit: true }, ["Elimina cliente", "Modifica"]],
    [{ remove: false, view: false, edit: false }, []],
  ])("shows only the allowed actions, in their order (%o)", (allowed, expected) => {
    inList(() => (
      <PartnerRowActions
        args={{ idCliente: 1 }}
        allowed={allowed}
        remove={{ label: "Elimina cliente", content: "Sicuro?", domain: "clienti", call: null }}
        viewWindow={target}
        editWindow={target}
      />
    ));
    expect(labels()).toEqual(expected);
  });

  it("enables the delete once its call can be made", () => {
    const [call, setCall] = createSignal<(() => Promise<unknown>) | null>(null);
    inList(() => (
      <PartnerRowActions
        args={{ idCliente: 1 }}
        allowed={{ remove: true, view: false, edit: false }}
        remove={{
          label: "Elimina cliente",
          content: "Sicuro?",
          domain: "clienti",
          get call() {
            return call();
          },
        }}
        viewWindow={target}
        editWindow={target}
      />
    ));
    const remove = screen.getByRole("button", { name: "Elimina cliente" });
    expect(remove.hasAttribute("disabled")).toBe(true);
    setCall(() => () => Promise.resolve());
    expect(remove.hasAttribute("disabled")).toBe(false);
  });
});

type DeleteCell = (row: () => { id: number }, removed: number[]) => JSX.Element;

describe("a row's delete in a list that moves", () => {
  const broadcast: DeleteCell = (row, removed) => (
    <BroadcastDelete
      label="Elimina riga"
      content="Sicuro?"
      domain="ordini"
      // Bound to the row the cell shows now, as the screens bind their delete calls.
      call={(
        (id: number) => async () =>
          void removed.push(id)
      )(row().id)}
      failure="report"
    />
  );
  const confirmed: DeleteCell = (row, removed) => {
    const target = createRowAtOpen(row);
    return (
      <DeleteConfirm
        title="Elimina riga"
        content={`Eliminare la riga ${target.row().id}?`}
        confirm={() => void removed.push(target.row().id)}
        trigger={(ref) => (
          <IconButton ref={ref} icon="delete" aria-label="Elimina riga" onClick={target.open} />
        )}
      />
    );
  };
  it.each([
    ["BroadcastDelete", broadcast, null],
    ["a confirmation of the row at its opening", confirmed, "Eliminare la riga 1?"],
  ] as const)("%s removes the row whose button opened it", async (_name, deleteCell, named) => {
    const removed: number[] = [];
    const [rows, setRows] = createSignal([{ id: 1 }, { id: 2 }]);
    inList(() => (
      <Table<{ id: number }>
        data={rows()}
        columns={{ actions: { title: "", createCell: (cell) => deleteCell(() => cell.row(), removed) } }}
        columnsDisplayProps={[{ key: "actions" }]}
      />
    ));
    fireEvent.click(screen.getAllByRole("button", { name: "Elimina riga" })[0] as HTMLElement);
    const confirm = await screen.findByRole("button", { name: "Elimina" });
    // Someone else's change reads the list again: the first row element now shows the other row.
    setRows([{ id: 2 }]);
    await Promise.resolve();
    if (named !== null) expect(screen.getByText(named)).toBeTruthy();
    fireEvent.click(confirm);
    await waitFor(() => expect(removed).toHaveLength(1));
    expect(removed).toEqual([1]);
  });
});
