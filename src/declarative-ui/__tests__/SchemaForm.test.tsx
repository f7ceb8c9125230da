// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal, type JSX } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost } from "@vantrel/plinthkit";
import { SchemaForm } from "../SchemaForm/SchemaForm";
import { editorKind, normaliseTypeList } from "../SchemaForm/SchemaForm";
import { OPTIONS_CACHE_LIMIT, type ConsoleAccess } from "../consoleAccess";
import { asRecord, resolveSchema } from "../model";
import { stubLayoutApis } from "../../__tests__/dom-stubs";

beforeAll(() => {
  stubLayoutApis();
  // The dialogs' scroll lock moves the page; jsdom has no scrolling.
  window.scrollTo = () => undefined;
});
afterEach(cleanup);

const italian = (body: () => JSX.Element) => () => (
  <LocaleProvider messages={itITMessages}>
    <OverlayHost>{body()}</OverlayHost>
  </LocaleProvider>
);

/** A form over a signal, as a view holds it; answers the last value passed on. */
function mount(schema: unknown, initial: unknown, ui?: unknown, extra: Record<string, unknown> = {}) {
  const [value, setValue] = createSignal<unknown>(initial);
  const onChange = vi.fn((next: unknown) => setValue(() => next));
  const view = render(
    italian(() => <SchemaForm schema={schema} ui={ui} value={value()} onChange={onChange} {...extra} />),
  );
  return { view, value, onChange };
}

describe("the editor each schema gets", () => {
  const deep = (levels: number): Record<string, unknown> => {
    let schema: Record<string, unknown> = { type: "string" };
    for (let i = 0; i < levels; i++) schema = { type: "object", properties: { x: schema } };
    return schema;
  };
  it.each([
    ["a text", { type: "string" }, {}, 0, "text"],
    ["a nullable text", { type: ["string", "null"] }, {}, 0, "text"],
    ["a choice of types", { type: ["string", "number"] }, {}, 0, "choice"],
    ["alternatives", { anyOf: [{ type: "string" }] }, {}, 0, "choice"],
    ["a constant", { const: 3 }, {}, 0, "const"],
    ["remote options", { type: "string" }, { optionsSource: { console: "x" } }, 0, "remoteOptions"],
    ["an enum", { enum: [1, 2] }, {}, 0, "enum"],
    ["a nullable object", { type: ["object", "null"], properties: {} }, {}, 0, "nullableObject"],
    [
      "a single-entry map",
      { additionalProperties: { type: "string" } },
      { presentation: "single" },
      0,
      "singleEntry",
    ],
    ["scalar items", { type: "array", items: { type: "integer" } }, {}, 0, "arrayTable"],
    [
      "object items as a table",
      { type: "array", items: { type: "object" } },
      { presentation: "table" },
      0,
      "arrayTable",
    ],
    ["object items", { type: "array", items: { type: "object" } }, {}, 0, "keyedCollection"],
    ["a map", { type: "object", additionalProperties: { type: "number" } }, {}, 0, "keyedCollection"],
    ["an object", { type: "object", properties: { a: {} } }, {}, 0, "object"],
    ["a boolean", { type: "boolean" }, {}, 0, "boolean"],
    ["an integer", { type: "integer" }, {}, 0, "number"],
    ["a null", { type: "null" }, {}, 0, "null"],
    ["no type", {}, {}, 0, "json"],
    ["no type, write-only", { writeOnly: true }, {}, 0, "text"],
    ["depth 17", { type: "string" }, {}, 17, "json"],
  ])("%s: %s", (_name, schema, ui, depth, kind) => {
    expect(editorKind(normaliseTypeList(resolveSchema(schema)), ui, depth)).toBe(kind);
  });

  it("edits depth 17 and below as JSON text", () => {
    const { view } = mount(deep(18), { x: { x: {} } });
    expect(view.container.querySelectorAll("textarea")).toHaveLength(1);
  });
});

describe("text fields", () => {
  const lot = {
    type: "object",
    required: ["lotto"],
    properties: {
      lotto: {
        type: "string",
        title: "Lotto",
        pattern: "^L\\d{4}-\\d{3}$",
        errorMessage: "Il lotto ha la forma L2407-118",
      },
      note: { type: ["string", "null"], title: "Note" },
      regola: { type: "string", title: "Regola", pattern: "(" },
      codice: { type: "string", title: "Codice", writeOnly: true },
    },
  };

  it("shows the pattern's message, the unsupported rule and a stored secret's bullets", async () => {
    const { view, value } = mount(lot, { lotto: "", codice: { $secret: "s1" } });
    const lotto = view.getByLabelText("Lotto *") as HTMLInputElement;
    fireEvent.input(lotto, { target: { value: "L24-1" } });
    fireEvent.change(lotto);
    await waitFor(() => expect(view.getByText("Il lotto ha la forma L2407-118")).toBeTruthy());
    expect(view.getByText("Regola di validazione non supportata.")).toBeTruthy();
    const secret = view.getByLabelText("Codice") as HTMLInputElement;
    expect([secret.type, secret.value, secret.placeholder, secret.required]).toEqual([
      "password",
      "",
      "••••••••",
      false,
    ]);
    expect(value()).toMatchObject({ lotto: "L24-1", codice: { $secret: "s1" } });
  });

  it("gives null for an emptied nullable text and no value for an emptied optional one", () => {
    const { view, value } = mount(
      {
        type: "object",
        properties: {
          note: { type: ["string", "null"], title: "Note" },
          other: { type: "string", title: "Altro" },
        },
      },
      { note: "x", other: "y" },
    );
    for (const label of ["Note", "Altro"]) {
      const input = view.getByLabelText(label) as HTMLInputElement;
      fireEvent.input(input, { target: { value: "" } });
      fireEvent.change(input);
    }
    expect(value()).toEqual({ note: null });
  });

  it("marks JSON that does not parse and passes on JSON that does", async () => {
    const { view, value } = mount(
      { type: "object", properties: { extra: { title: "Extra" } } },
      { extra: { a: 1 } },
    );
    const area = view.getByLabelText("Extra") as HTMLTextAreaElement;
    expect(area.value).toBe('{\n  "a": 1\n}');
    fireEvent.input(area, { target: { value: "{nope" } });
    fireEvent.change(area);
    await waitFor(() => expect(view.getByText("JSON non valido")).toBeTruthy());
    expect(value()).toEqual({ extra: { a: 1 } });
    fireEvent.input(area, { target: { value: '{"b": 9007199254740993}' } });
    fireEvent.change(area);
    await waitFor(() => expect(view.queryByText("JSON non valido")).toBeNull());
    expect((value() as { extra: { b: unknown } }).extra.b).toBeDefined();
  });
});

describe("objects", () => {
  const schema = {
    type: "object",
    properties: {
      mode: { type: "string", enum: ["auto", "manuale"], default: "auto" },
      speed: { type: "integer", title: "Velocità", default: 120 },
      manual: { type: "string", title: "Passo manuale" },
      rare: { type: "string", title: "Raro" },
    },
  };
  const ui = {
    manual: { visibleWhen: { path: "/mode", equals: "manuale" }, clearWhenHidden: true, advanced: false },
    speed: { advanced: true },
    advancedTitle: "Più opzioni",
  };

  it("clears a property hidden by visibleWhen and puts the others in their sections", () => {
    const { view, value } = mount(schema, { mode: "auto", manual: "x" }, ui);
    expect(view.queryByLabelText("Passo manuale")).toBeNull();
    expect(view.getByText("Più opzioni")).toBeTruthy();
    const speed = view.getByLabelText("Velocità") as HTMLInputElement;
    fireEvent.input(speed, { target: { value: "130" } });
    fireEvent.change(speed);
    expect(value()).toEqual({ mode: "auto", speed: 130 });
  });

  it("refuses a number outside its range", () => {
    const { view, value } = mount(
      {
        type: "object",
        properties: { pezzi: { type: "integer", title: "Pezzi", minimum: 1, maximum: 50000 } },
      },
      {},
    );
    const pieces = view.getByLabelText("Pezzi") as HTMLInputElement;
    fireEvent.input(pieces, { target: { value: "60000" } });
    fireEvent.change(pieces);
    expect(pieces.getAttribute("aria-invalid")).toBe("true");
    expect(value()).toEqual({});
  });
});

describe("array tables", () => {
  it("pads to minItems and offers no delete button for the first rows", () => {
    const { view } = mount(
      {
        type: "object",
        properties: { codici: { type: "array", title: "Codici", minItems: 2, items: { type: "string" } } },
      },
      { codici: ["a", "b", "c"] },
    );
    const buttons = view
      .getAllByRole("button", { name: /^Rimuovi Codici/ })
      .map((b) => b.getAttribute("aria-label"));
    expect(buttons).toEqual(["Rimuovi Codici 3"]);
  });
});

describe("remote options", () => {
  const recipes = {
    items: [
      { value: "r1", label: "Ricetta 1", speed: 90, volume: 500 },
      { value: "r2", label: "Ricetta 2", speed: 60, volume: 250, disabled: true },
      { label: "senza valore" },
      { value: "r1", label: "ripetuta" },
    ],
  };
  const descriptor = {
    id: "recipes",
    mode: "options",
    operations: [{ id: "list" }],
    collectionPath: ["ricette"],
  };
  const accessWith = (invoke: ConsoleAccess["invoke"]): ConsoleAccess => ({
    descriptors: [descriptor],
    canInvoke: () => true,
    invoke,
  });
  const schema = (input?: unknown) => ({
    type: "object",
    properties: {
      ricetta: { type: "string", title: "Ricetta" },
      velocita: { type: "integer", title: "Velocità" },
      volume: { type: "integer", title: "Volume" },
    },
    ...(input === undefined ? {} : { input }),
  });
  const ui = (input: unknown = {}) => ({
    ricetta: {
      optionsSource: {
        console: "recipes",
        operation: "list",
        input,
        defaults: { velocita: "/speed", volume: "/volume" },
      },
    },
  });

  it("asks once per request for every field of one access, closes each session, and reuses the answer", async () => {
    const invoke = vi.fn(
      async (_s: string, _d: unknown, _p: unknown, _c: unknown, operation: string, _i: unknown) =>
        operation === "close" ? null : recipes,
    );
    const access = accessWith(invoke);
    mount(schema(), { ricetta: "r1" }, ui(), { consoleAccess: access });
    const second = mount(schema(), {}, ui(), { consoleAccess: access });
    await waitFor(() => expect(invoke.mock.calls.map((call) => call[4])).toEqual(["list", "close"]));
    const [session, , path, , , input] = invoke.mock.calls[0] ?? [];
    expect([typeof session, path, input]).toEqual(["string", ["ricette"], {}]);
    expect(invoke.mock.calls[1]?.[0]).toBe(session);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(second.view.container.querySelector("[aria-label='Rileva Ricetta']")).toBeTruthy();
  });

  it("fills the siblings from the current option's defaults", async () => {
    const access = accessWith(async (_s, _d, _p, _c, operation) => (operation === "close" ? null : recipes));
    const { value } = mount(schema(), { ricetta: "r1" }, ui(), { consoleAccess: access });
    await waitFor(() => expect(value()).toEqual({ ricetta: "r1", velocita: 90, volume: 500 }));
  });

  it("evicts the oldest of 65 distinct requests and drops a failed one", async () => {
    const invoke = vi.fn(async (_s: string, _d: unknown, _p: unknown, _c: unknown, operation: string) =>
      operation === "close" ? null : recipes,
    );
    const access = accessWith(invoke);
    const lists = () => invoke.mock.calls.filter((call) => call[4] === "list").length;
    for (let n = 0; n <= OPTIONS_CACHE_LIMIT; n++) {
      mount(schema(), {}, ui({ n }), { consoleAccess: access });
      await waitFor(() => expect(lists()).toBe(n + 1));
      cleanup();
    }
    mount(schema(), {}, ui({ n: 1 }), { consoleAccess: access });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(lists()).toBe(OPTIONS_CACHE_LIMIT + 1);
    cleanup();
    mount(schema(), {}, ui({ n: 0 }), { consoleAccess: access });
    await waitFor(() => expect(lists()).toBe(OPTIONS_CACHE_LIMIT + 2));
    cleanup();

    const failing = accessWith(async (_s, _d, _p, _c, operation) => {
      if (operation === "close") throw new Error("chiusura fallita");
      throw new Error("Console recipes non disponibile");
    });
    const first = mount(schema(), {}, ui(), { consoleAccess: failing });
    await waitFor(() => expect(first.view.getByText("Console recipes non disponibile")).toBeTruthy());
  });

  it("shows the unavailable message without access or with a list that is not one", async () => {
    const none = mount(schema(), {}, ui());
    await waitFor(() =>
      expect(none.view.getByText("Rilevamento non autorizzato o non disponibile.")).toBeTruthy(),
    );
    cleanup();
    const broken = accessWith(async (_s, _d, _p, _c, operation) =>
      operation === "close" ? null : { items: 3 },
    );
    const shown = mount(schema(), {}, ui(), { consoleAccess: broken });
    await waitFor(() => expect(shown.view.getByText("Elenco opzioni non valido.")).toBeTruthy());
  });
});

describe("keyed collections", () => {
  const setPoints = {
    type: "object",
    properties: {
      setPoint: {
        type: "object",
        title: "Set-point",
        additionalProperties: { type: "number", title: "Valore" },
      },
    },
  };

  // The dialog lives in the overlay host: look it up in the document.
  const inDialog = (selector: string) => {
    const found = document.querySelector<HTMLInputElement>(`[role='dialog'] ${selector}`);
    if (!found) throw new Error(`no ${selector} in the dialog`);
    return found;
  };

  it("adds a map entry through its dialog only under a valid, unused key", async () => {
    const { view, value } = mount(setPoints, { setPoint: { temperatura: 45 } });
    fireEvent.click(view.getByRole("button", { name: "Aggiungi" }));
    const key = await waitFor(() => inDialog("input[aria-label='Identificativo']"));
    const save = () => fireEvent.submit(inDialog("form") as unknown as HTMLFormElement);
    for (const refused of ["temperatura", "a b"]) {
      fireEvent.input(key, { target: { value: refused } });
      fireEvent.change(key);
      save();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(value()).toEqual({ setPoint: { temperatura: 45 } });
    }
    fireEvent.input(key, { target: { value: "velocita" } });
    fireEvent.change(key);
    const number = inDialog("input[inputmode='decimal']");
    fireEvent.input(number, { target: { value: "120" } });
    fireEvent.change(number);
    save();
    await waitFor(() => expect(value()).toEqual({ setPoint: { temperatura: 45, velocita: 120 } }));
    fireEvent.click(view.getByRole("button", { name: "Rimuovi temperatura" }));
    expect(value()).toEqual({ setPoint: { velocita: 120 } });
  });

  it.each(["__proto__", "constructor"])("keeps a map entry saved under the key %s", async (name) => {
    const { view, value } = mount(setPoints, { setPoint: { temperatura: 45 } });
    fireEvent.click(view.getByRole("button", { name: "Aggiungi" }));
    const key = await waitFor(() => inDialog("input[aria-label='Identificativo']"));
    fireEvent.input(key, { target: { value: name } });
    fireEvent.change(key);
    const number = inDialog("input[inputmode='decimal']");
    fireEvent.input(number, { target: { value: "7" } });
    fireEvent.change(number);
    fireEvent.submit(inDialog("form") as unknown as HTMLFormElement);
    await waitFor(() =>
      expect(Object.keys(asRecord(asRecord(value()).setPoint))).toEqual(["temperatura", name]),
    );
    const setPoint = asRecord(asRecord(value()).setPoint);
    expect(Object.getPrototypeOf(setPoint)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(setPoint, name)?.value).toBe(7);
    expect(view.getByRole("button", { name: `Rimuovi ${name}` })).toBeTruthy();
  });

  it("binds a resource key to a machine and names the entry after it", async () => {
    const onResources = vi.fn();
    const { view } = mount(
      { type: "object", additionalProperties: { type: "object", properties: {} } },
      { dosatore: {} },
      { resourceKeys: true },
      {
        machines: [{ id: 7, name: "Riempitrice R7" }],
        resources: [{ alias: "dosatore", id: 7 }],
        onResources,
      },
    );
    expect(view.getByText("Riempitrice R7")).toBeTruthy();
    fireEvent.click(view.getByRole("button", { name: "Rimuovi Riempitrice R7" }));
    expect(onResources).toHaveBeenCalledWith([]);
  });
});
