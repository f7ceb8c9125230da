import { createRenderEffect, createSignal, untrack, type Accessor } from "solid-js";
import type { CellEditor, CellState } from "../forms/form-collection-editor";
import type { InputElement } from "./input-editor";
import type { ExternalInputEditor } from "./TextInput";

/** An input editor over a grid cell's editor: the drafts live in the collection editor, not here. */
export function bindInputEditor<V>(cell: Accessor<CellEditor<V>>): ExternalInputEditor<V | undefined> {
  const [focused, setFocused] = createSignal(false);
  let element: InputElement | undefined;
  let composing = false;
  const state = (): CellState<V> => cell().state();
  const ready = () => {
    const current = state();
    return current.kind === "ready" ? current : undefined;
  };

  const text = (): string => {
    const current = ready();
    if (!current) return "";
    if (current.draft) return current.draft.text;
    const { format, value } = current;
    return focused() && format.edit ? format.edit(value) : format.format(value);
  };
  createRenderEffect(() => {
    const shown = text();
    if (element && element.value !== shown) element.value = shown;
  });

  const update = (): void => {
    if (element) untrack(cell).updateDraft(element.value, composing);
  };

  return Object.freeze({
    value: () => ready()?.value,
    invalid: () => ready()?.draft?.invalid === true,
    unchecked: () => {
      const draft = ready()?.draft;
      return draft !== undefined && !draft.invalid;
    },
    filled: () => {
      const current = ready();
      if (!current) return false;
      if (current.draft) return current.draft.text !== "";
      return current.value !== null && current.value !== undefined && (current.value as unknown) !== "";
    },
    readOnly: () => ready()?.editable !== true,
    disabled: () => state().kind === "retired",
    commit: () => {
      update();
      return untrack(cell).commit();
    },
    write: (value: V | undefined) => {
      if (value !== undefined) untrack(cell).commit(value);
    },
    validate: () => untrack(() => !composing && ready()?.draft === undefined),
    input: update,
    adjust: (transform: (value: V | undefined) => V | undefined) => {
      update();
      const current = untrack(ready);
      if (!current) return false;
      let base: V = current.value;
      if (current.draft) {
        try {
          base = current.format.parse(current.draft.text, current.value);
        } catch (error) {
          if (error instanceof SyntaxError || error instanceof RangeError) return false;
          throw error;
        }
      }
      const next = transform(base);
      return next !== undefined && untrack(cell).commit(next);
    },
    bind: (bound: InputElement) => {
      element = bound;
      bound.value = untrack(text);
    },
    focus: () => setFocused(true),
    blur: () => setFocused(false),
    compositionStart: () => {
      composing = true;
      update();
    },
    compositionEnd: () => {
      composing = false;
      update();
    },
  });
}
