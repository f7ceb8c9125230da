import { untrack } from "solid-js";
import type { PackedDate } from "../../dates/packed-date";
import type { CellEditor } from "../forms/form-collection-editor";
import type { DateFieldState } from "./date-field-state";

type DateValue = PackedDate | null;

/** A date field whose value and draft live in a grid cell's editor. */
export function cellDateField(cell: CellEditor<DateValue>, closePopup: () => void): DateFieldState {
  let composing = false;
  const ready = () => {
    const state = cell.state();
    return state.kind === "ready" ? state : undefined;
  };
  const first = (): DateValue => ready()?.value ?? null;
  return Object.freeze({
    first,
    second: () => null,
    draft: () => ready()?.draft?.text ?? null,
    invalid: () => ready()?.draft?.invalid === true,
    text: () => {
      const state = ready();
      if (!state) return "";
      return state.draft ? state.draft.text : state.format.format(state.value);
    },
    setDraft: (text: string) => cell.updateDraft(text, composing),
    discard: () => {
      cell.discard();
      closePopup();
    },
    commit: () => {
      if (composing) return false;
      const run = cell.prepareCommit();
      closePopup();
      return run?.() ?? false;
    },
    choose: (value: DateValue) => {
      cell.commit(value);
      closePopup();
    },
    validate: () => untrack(() => !composing && ready()?.draft === undefined),
    composing: (active: boolean) => {
      composing = active;
    },
  });
}
