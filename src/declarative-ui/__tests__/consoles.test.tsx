// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal, Show } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost } from "@vantrel/plinthkit";
import { declaredOperations, type ConsoleAccess, type ViewDescriptor } from "../consoleAccess";
import { canInvokeOperation } from "../model";
import { PluginConsole } from "../PluginConsole";
import { consoleInvocable, consolesFor, RemoteConsoleActions } from "../RemoteConsoleActions";
import { stubLayoutApis } from "../../__tests__/dom-stubs";

beforeAll(() => {
  stubLayoutApis();
  window.scrollTo = () => undefined;
});
afterEach(cleanup);

type Invoke = ConsoleAccess["invoke"];

function accessOf(descriptors: ViewDescriptor[], invoke: Invoke, flags: Record<string, boolean> = {}) {
  const access: ConsoleAccess = {
    descriptors,
    canInvoke: (descriptor, operationId) => {
      const declared = declaredOperations(descriptor).find((operation) => operation.id === operationId);
      return declared !== undefined && canInvokeOperation(flags, declared.access);
    },
    invoke,
  };
  return access;
}

const tree = {
  type: "tree",
  operation: "browse",
  inspectOperation: "inspect",
  nodeInput: "nodeId",
  cursorInput: "cursor",
  initialAddress: "opc.tcp://server",
  openTitle: "Connetti",
  expandTitle: "Espandi",
  collapseTitle: "Comprimi",
  moreTitle: "Altri nodi",
};
const browser: ViewDescriptor = {
  id: "opcua",
  title: "Esplora",
  collectionPath: ["variabili"],
  selectionTitle: "Aggiungi variabili",
  operations: [
    { id: "browse", access: "discover" },
    { id: "inspect", access: "read" },
    { id: "write", access: "write" },
  ],
  layout: {
    type: "group",
    selection: { mode: "multiple", key: ["nodeId"] },
    children: [tree, { type: "action", operation: "write", title: "Scrivi valore" }],
  },
};
const tag = (n: number) => ({
  id: `t${n}`,
  nodeId: `t${n}`,
  label: `Tag ${n}`,
  inspectable: true,
  selection: { nodeId: `t${n}` },
});

/** A server of one folder with 3 tags, two to a page. */
const serverInvoke = (): ReturnType<typeof vi.fn<Invoke>> =>
  vi.fn<Invoke>(async (_session, _descriptor, _path, _configuration, operation, input) => {
    const record = input as Record<string, string>;
    if (operation === "close") return {};
    if (operation === "inspect") return { items: [tag(Number(record.nodeId?.slice(1)))] };
    if (record.cursor === "c2") return { items: [tag(3)], cursor: "" };
    if (record.nodeId === "cartella") return { items: [tag(1), tag(2)], cursor: "c2" };
    return { items: [{ id: "cartella", label: "Cartella", hasChildren: true }] };
  });

function mountConsole(access: ConsoleAccess, descriptor: ViewDescriptor, extra: { readonly?: boolean } = {}) {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  const [shown, setShown] = createSignal(true);
  const view = render(() => (
    <LocaleProvider messages={itITMessages}>
      <OverlayHost>
        <Show when={shown()}>
          <PluginConsole
            descriptor={descriptor}
            access={access}
            path={["variabili"]}
            configuration={{ nome: "L1" }}
            readonly={extra.readonly}
            onSelect={onSelect}
            onClose={onClose}
          />
        </Show>
      </OverlayHost>
    </LocaleProvider>
  ));
  return { view, onSelect, onClose, dispose: () => setShown(false) };
}

describe("PluginConsole", () => {
  it("browses in one session, loads children once, and saves three checked tags", async () => {
    const invoke = serverInvoke();
    const { onSelect } = mountConsole(accessOf([browser], invoke, { PROTOCOL_READ: true }), browser);
    const expand = await screen.findByRole("button", { name: "Espandi Cartella" });
    fireEvent.click(expand);
    await screen.findByRole("button", { name: "Tag 2" });
    fireEvent.click(screen.getByRole("button", { name: "Altri nodi" }));
    await screen.findByRole("button", { name: "Tag 3" });
    fireEvent.click(screen.getByRole("button", { name: "Comprimi Cartella" }));
    fireEvent.click(screen.getByRole("button", { name: "Espandi Cartella" }));
    const browses = invoke.mock.calls.filter((call) => call[4] === "browse").map((call) => call[5]);
    expect(browses).toEqual([{ nodeId: "opc.tcp://server" }, { nodeId: "cartella" }, { cursor: "c2" }]);
    for (const n of [1, 2, 3]) {
      fireEvent.click(screen.getByLabelText(`Seleziona Tag ${n}`));
      await waitFor(() =>
        expect((screen.getByLabelText(`Seleziona Tag ${n}`) as HTMLInputElement).checked).toBe(true),
      );
    }
    expect(screen.getByTitle("t3").getAttribute("aria-selected")).toBe("true");
    // Writing needs PROTOCOL_WRITE.
    expect((screen.getByRole("button", { name: "Scrivi valore" }) as HTMLButtonElement).disabled).toBe(true);
    const save = screen.getByRole("button", { name: "Aggiungi (3)" });
    fireEvent.click(save);
    await waitFor(() => expect(onSelect).toHaveBeenCalledTimes(1));
    expect(onSelect.mock.calls[0]?.[0]).toEqual([tag(1), tag(2), tag(3)]);
    expect(new Set(invoke.mock.calls.map((call) => call[0])).size).toBe(1);
    expect(invoke.mock.calls[0]?.[3]).toEqual({ nome: "L1" });
  });

  it.each(["cartella", "__proto__", "constructor", "toString"])(
    "opens and closes a folder whose id is %s without touching other objects",
    async (id) => {
      const invoke = vi.fn<Invoke>(async (_s, _d, _p, _c, operation, input) => {
        if (operation === "close") return {};
        if ((input as Record<string, string>).nodeId === id) return { items: [tag(1)], cursor: "" };
        return { items: [{ id, label: "Cartella", hasChildren: true }] };
      });
      mountConsole(accessOf([browser], invoke, { PROTOCOL_READ: true }), browser);
      fireEvent.click(await screen.findByRole("button", { name: "Espandi Cartella" }));
      await screen.findByRole("button", { name: "Tag 1" });
      expect(Object.keys(Object.prototype)).toEqual([]);
      fireEvent.click(screen.getByRole("button", { name: "Comprimi Cartella" }));
      expect(screen.queryByRole("button", { name: "Tag 1" })).toBeNull();
      expect(screen.getByTitle(id).getAttribute("aria-expanded")).toBe("false");
    },
  );

  it("reads a folder's children again after the root is opened at another address", async () => {
    let server = "";
    const invoke = vi.fn<Invoke>(async (_s, _d, _p, _c, operation, input) => {
      if (operation === "close") return {};
      const nodeId = (input as Record<string, string>).nodeId ?? "";
      if (nodeId.startsWith("opc.tcp://")) {
        server = nodeId;
        return { items: [{ id: "cartella", label: "Cartella", hasChildren: true }] };
      }
      return { items: [server === "opc.tcp://server" ? tag(1) : tag(2)], cursor: "" };
    });
    mountConsole(accessOf([browser], invoke, { PROTOCOL_READ: true }), browser);
    fireEvent.click(await screen.findByRole("button", { name: "Espandi Cartella" }));
    await screen.findByRole("button", { name: "Tag 1" });
    const address = screen.getByDisplayValue("opc.tcp://server");
    fireEvent.input(address, { target: { value: "opc.tcp://altro" } });
    fireEvent.change(address);
    fireEvent.click(screen.getByRole("button", { name: "Connetti" }));
    await waitFor(() => expect(server).toBe("opc.tcp://altro"));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Tag 1" })).toBeNull());
    fireEvent.click(await screen.findByRole("button", { name: "Espandi Cartella" }));
    await screen.findByRole("button", { name: "Tag 2" });
    const browses = invoke.mock.calls.filter((call) => call[4] === "browse").map((call) => call[5]);
    expect(browses).toEqual([
      { nodeId: "opc.tcp://server" },
      { nodeId: "cartella" },
      { nodeId: "opc.tcp://altro" },
      { nodeId: "cartella" },
    ]);
  });

  it("fails operations queued behind one that is still running once the console is closed", async () => {
    let release: (value: unknown) => void = () => undefined;
    const invoke = vi.fn<Invoke>((_s, _d, _p, _c, operation, input) => {
      if (operation === "inspect") return new Promise((resolve) => (release = resolve));
      return serverInvoke()(_s, _d, _p, _c, operation, input);
    });
    const { onClose, dispose } = mountConsole(accessOf([browser], invoke, { PROTOCOL_READ: true }), browser);
    fireEvent.click(await screen.findByRole("button", { name: "Espandi Cartella" }));
    const first = (await screen.findByRole("button", { name: "Tag 1" })) as HTMLButtonElement;
    await waitFor(() => expect(first.disabled).toBe(false));
    fireEvent.click(first);
    await waitFor(() => expect(invoke.mock.calls.map((call) => call[4])).toContain("inspect"));
    // The address field still takes Enter: its load waits behind the inspection.
    const address = screen.getByDisplayValue("opc.tcp://server");
    fireEvent.keyDown(address, { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    release({ items: [tag(1)] });
    dispose();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(invoke.mock.calls.map((call) => call[4])).toEqual(["browse", "browse", "inspect", "close"]);
    expect(invoke.mock.calls.at(-1)?.[5]).toEqual({});
  });

  it("runs no operation that the access refuses", async () => {
    const invoke = serverInvoke();
    const descriptor = { ...browser, initialOperation: "write" };
    mountConsole(accessOf([descriptor], invoke), descriptor);
    await screen.findByRole("button", { name: "Espandi Cartella" });
    expect((screen.getByRole("button", { name: "Scrivi valore" }) as HTMLButtonElement).disabled).toBe(true);
    expect(invoke.mock.calls.map((call) => call[4])).toEqual(["browse"]);
  });

  it("has no save button without a selection title, and shows a failure in its danger box", async () => {
    const invoke = vi.fn<Invoke>(async (_s, _d, _p, _c, operation) => {
      if (operation === "load") throw new Error("Registro non disponibile");
      return {};
    });
    const log = {
      id: "log",
      title: "Registro",
      operations: [{ id: "load" }],
      initialOperation: "load",
      layout: {},
    };
    const { dispose } = mountConsole(accessOf([log], invoke), log);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Registro non disponibile"));
    expect(screen.queryByRole("button", { name: /Aggiungi/ })).toBeNull();
    dispose();
    await waitFor(() => expect(invoke.mock.calls.at(-1)?.[4]).toBe("close"));
  });
});

describe("RemoteConsoleActions", () => {
  const options = {
    id: "ports",
    title: "Porte",
    mode: "options",
    collectionPath: ["*"],
    operations: [{ id: "list" }],
  };
  const any = {
    id: "any",
    title: "Qualsiasi",
    collectionPath: ["macchine", "*", "variabili"],
    operations: [],
  };
  const writer = {
    id: "writer",
    title: "Scrittura",
    collectionPath: ["variabili"],
    operations: [{ id: "write", access: "write" }],
  };
  const starter = {
    ...writer,
    id: "starter",
    title: "Avvio",
    initialOperation: "browse",
    operations: [{ id: "browse" }],
  };

  it.each([
    [["variabili"], ["Esplora", "Scrittura", "Avvio"]],
    [["macchine", "3", "variabili"], ["Qualsiasi"]],
    [["macchine", "variabili"], []],
    [["dispositivi"], []],
  ])("offers at %o the consoles %o", (path, titles) => {
    const access = accessOf([options, browser, any, writer, starter], serverInvoke());
    expect(consolesFor(access, path).map((descriptor) => descriptor.title)).toEqual(titles);
  });

  it.each([
    ["a console without declared operations", any, {}, true],
    ["no declared operation allowed", writer, {}, false],
    ["one declared operation allowed", writer, { PROTOCOL_WRITE: true }, true],
    ["an allowed initial operation", starter, {}, true],
    ["an undeclared initial operation", { ...starter, initialOperation: "scan" }, {}, false],
  ])("enables the button of %s: %s", (_, descriptor, flags, enabled) => {
    expect(consoleInvocable(accessOf([descriptor], serverInvoke(), flags), descriptor)).toBe(enabled);
  });

  it("opens the console with an empty configuration when none is given and passes its selection on", async () => {
    const invoke = serverInvoke();
    const onSelect = vi.fn();
    render(() => (
      <LocaleProvider messages={itITMessages}>
        <OverlayHost>
          <RemoteConsoleActions
            access={accessOf([browser, options], invoke, { PROTOCOL_READ: true })}
            path={["variabili"]}
            configuration={undefined}
            readonly={false}
            selectionLimit={1}
            onSelect={onSelect}
          />
        </OverlayHost>
      </LocaleProvider>
    ));
    expect(screen.queryByRole("button", { name: "Porte" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Esplora" }));
    fireEvent.click(await screen.findByRole("button", { name: "Espandi Cartella" }));
    fireEvent.click(await screen.findByLabelText("Seleziona Tag 1"));
    await waitFor(() =>
      expect((screen.getByLabelText("Seleziona Tag 1") as HTMLInputElement).checked).toBe(true),
    );
    // The collection has room for one more: the others cannot be checked.
    expect((screen.getByLabelText("Seleziona Tag 2") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Aggiungi variabili" }));
    await waitFor(() => expect(onSelect).toHaveBeenCalledWith([tag(1)]));
    expect(invoke.mock.calls[0]?.[3]).toEqual({});
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
