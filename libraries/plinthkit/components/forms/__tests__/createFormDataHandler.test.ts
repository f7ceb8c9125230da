import { createComputed, createRoot, createSignal, type Accessor } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createFormDataHandler } from "../createFormDataHandler";
import type { FormCommitMode, FormDataHandler } from "../form-data-handler-core";
import { parseFormPath } from "../form-path";

const disposers: (() => void)[] = [];
afterEach(() => {
  for (const dispose of disposers.splice(0)) dispose();
});

function inRoot<T>(build: () => T): T {
  return createRoot((dispose) => {
    disposers.push(dispose);
    return build();
  });
}

interface TestInput {
  value: Accessor<unknown>;
  type: (text: string) => void;
  unregister: () => void;
  commits: FormCommitMode[];
}

/** An input holding text that becomes its value on commit; text "bad" never commits and never validates. */
function bind(handler: FormDataHandler, path: string | (string | number)[], draft = false): TestInput {
  const [value, setValue] = createSignal<unknown>();
  const [pending, setPending] = createSignal<string | undefined>();
  const commits: FormCommitMode[] = [];
  const unregister = handler.registerInputHandler(
    path,
    () => pending() !== "bad",
    value,
    (next) => setValue(() => next),
    (mode) => {
      commits.push(mode);
      const text = pending();
      if (text === "bad") return false;
      if (text !== undefined) setValue(text);
      setPending(undefined);
      return true;
    },
  );
  return {
    value,
    type: (text) => (draft ? setPending(text) : setValue(text)),
    unregister,
    commits,
  };
}

describe("parseFormPath", () => {
  it.each<[string | (string | number)[], (string | number)[]]>([
    ["righe.#0.qta", ["righe", 0, "qta"]],
    ["note", ["note"]],
    [
      ["a", 4294967294],
      ["a", 4294967294],
    ],
    ["a.#4294967294", ["a", 4294967294]],
  ])("reads %j", (path, segments) => {
    expect(parseFormPath(path)).toEqual(segments);
  });

  it.each<[string | (string | number)[], ErrorConstructor, string]>([
    ["a.#x", TypeError, "Invalid form array index"],
    ["a.#", TypeError, "Invalid form array index"],
    ["a.#4294967295", RangeError, "Invalid form array index"],
    [["a", -1], RangeError, "Invalid form array index"],
    [["a", 1.5], RangeError, "Invalid form array index"],
    [[], TypeError, "A form path cannot be empty"],
  ])("refuses %j", (path, type, message) => {
    expect(() => parseFormPath(path)).toThrow(type);
    expect(() => parseFormPath(path)).toThrow(message);
  });
});

describe("createFormDataHandler", () => {
  it("refuses a second input on the same path", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ cliente: 1 }));
      bind(handler, "cliente");
      expect(() => bind(handler, ["cliente"])).toThrow('Duplicate form field: ["cliente"]');
    });
  });

  it("loads missing list elements as undefined and creates them in the output", () => {
    inRoot(() => {
      const source = { righe: [{ qta: 1, art: "A" }] };
      const handler = createFormDataHandler(() => source);
      const first = bind(handler, "righe.#0.qta");
      const second = bind(handler, "righe.#1.qta");
      expect([first.value(), second.value()]).toEqual([1, undefined]);
      second.type("5");
      const output = handler.getValue() as { righe: { qta: unknown; art?: string }[] };
      expect(output.righe).toHaveLength(2);
      expect({ ...output.righe[0] }).toEqual({ qta: 1, art: "A" });
      expect({ ...output.righe[1] }).toEqual({ qta: "5" });
      expect(output.righe[0]).not.toBe(source.righe[0]);
      expect(source.righe).toHaveLength(1);
    });
  });

  it("counts dirty fields against the loaded value and resets them", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ note: "a", qta: 1 }));
      const note = bind(handler, "note");
      bind(handler, "qta");
      note.type("b");
      expect(handler.dirty()).toBe(true);
      note.type("a");
      expect(handler.dirty()).toBe(false);
      handler.setFieldValue("qta", 2);
      expect(handler.dirty()).toBe(true);
      expect(handler.getFieldValue("qta")).toBe(2);
      handler.reset();
      expect(handler.dirty()).toBe(false);
      expect(handler.getFieldValue("qta")).toBe(1);
      expect(() => handler.setFieldValue("missing", 1)).toThrow(
        "Cannot edit an unregistered form field: missing",
      );
    });
  });

  it("validates everything and commits the other inputs' pending text", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ a: "", b: "" }));
      const a = bind(handler, "a", true);
      const b = bind(handler, "b", true);
      const [drafts] = createSignal(true);
      const gridValidate = vi.fn(() => false);
      handler.registerValidation(gridValidate, undefined, drafts);
      a.type("bad");
      b.type("kept");
      expect(handler.dirty()).toBe(true);
      expect(handler.commitPendingEdits()).toBe(false);
      expect(b.commits).toEqual(["draft"]);
      expect(handler.validate()).toBe(false);
      expect(a.commits).toEqual(["draft", "complete"]);
      expect(gridValidate).toHaveBeenCalledTimes(1);
      expect(b.value()).toBe("kept");
      expect((handler.getValue() as { b: string }).b).toBe("kept");
    });
  });

  it("reloads inputs and baselines when the source changes", () => {
    inRoot(() => {
      const [source, setSource] = createSignal<{ note: string } | null>(null);
      const onBeforeLoad = vi.fn();
      const onAfterLoad = vi.fn();
      const handler = createFormDataHandler(source, { onBeforeLoad, onAfterLoad });
      const note = bind(handler, "note");
      expect(handler.getValue()).toBeNull();
      expect(() => handler.getFieldValue("other")).toThrow(
        "Cannot read a form field before its source is available: other",
      );
      setSource({ note: "x" });
      expect(note.value()).toBe("x");
      expect([onBeforeLoad.mock.calls.length, onAfterLoad.mock.calls.length]).toEqual([1, 1]);
      note.type("y");
      setSource({ note: "y" });
      expect(handler.dirty()).toBe(false);
    });
  });

  it("reads unregistered top-level fields from the output and follows registrations", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ note: "from source" }));
      const seen: unknown[] = [];
      createComputed(() => seen.push(handler.getFieldValue("note")));
      expect(seen).toEqual(["from source"]);
      const note = bind(handler, "note");
      note.type("typed");
      expect(seen).toEqual(["from source", "from source", "typed"]);
      note.unregister();
      expect(seen.at(-1)).toBe("from source");
      expect(handler.getFieldValue("note")).toBe("from source");
    });
  });

  it("gives a reactive output that follows fields registered after it was read, nested ones too", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ names: ["a", "b"] }));
      const seen: unknown[] = [];
      createComputed(() => seen.push(handler.getValueSignal()));
      const second = bind(handler, "names.#1");
      second.type("typed");
      expect(seen.at(-1)).toEqual({ names: ["a", "typed"] });
      second.unregister();
      expect(seen.at(-1)).toEqual({ names: ["a", "b"] });
    });
  });

  it("drops an unregistered field from the output and the dirty count", () => {
    inRoot(() => {
      const handler = createFormDataHandler<Record<string, unknown>>(() => ({ note: "a" }));
      const extra = bind(handler, "extra");
      extra.type("x");
      expect(handler.dirty()).toBe(true);
      extra.unregister();
      extra.unregister();
      expect(handler.dirty()).toBe(false);
      expect(Object.keys(handler.getValue() ?? {})).toEqual(["note"]);
      expect(() => bind(handler, "extra")).not.toThrow();
    });
  });

  it("writes __proto__ as an own property without touching prototypes", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({}));
      bind(handler, "a.__proto__").type("polluted");
      const output = handler.getValue() as { a: object };
      expect(Object.getOwnPropertyDescriptor(output.a, "__proto__")?.value).toBe("polluted");
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
      expect(Object.getPrototypeOf(output)).toBeNull();
    });
  });

  it("copies dates and byte arrays and refuses class instances without createOutput", () => {
    inRoot(() => {
      const when = new Date(0);
      const bytes = new Uint8Array([1, 2]);
      const copy = createFormDataHandler(() => ({ when, bytes })).getValue() as {
        when: Date;
        bytes: Uint8Array;
      };
      expect(copy.when).not.toBe(when);
      expect(copy.when.getTime()).toBe(0);
      expect([...copy.bytes]).toEqual([1, 2]);
      expect(copy.bytes).not.toBe(bytes);
      class Record {
        note = "x";
      }
      const plain = createFormDataHandler(() => ({ inner: new Record() }));
      expect(() => plain.getValue()).toThrow(
        "Non-plain form sources require an explicit createOutput adapter",
      );
      const adapted = createFormDataHandler(() => new Record(), { createOutput: () => ({ note: "" }) });
      bind(adapted, "note");
      expect(adapted.getValue()).toEqual({ note: "x" });
      const empty = createFormDataHandler(() => new Record(), { createOutput: () => null });
      expect(() => empty.getFieldValue("note")).toThrow("Cannot read a field of a null form output: note");
    });
  });

  it("undoes a registration that fails", () => {
    inRoot(() => {
      const handler = createFormDataHandler(() => ({ note: "a" }));
      const failing = (): unknown => {
        throw new Error("read failed");
      };
      expect(() =>
        handler.registerInputHandler(
          "note",
          () => true,
          failing,
          () => {},
        ),
      ).toThrow("read failed");
      expect(handler.getValue()).toEqual({ note: "a" });
      expect(handler.validate()).toBe(true);
      expect(bind(handler, "note").value()).toBe("a");
    });
  });
});
