import { createRenderEffect, createUniqueId, untrack, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { classNames } from "../class-names";
import { Field } from "../inputs/Field";
import { assertSingleInputAuthority } from "../inputs/input-authority";
import { useOverlayHost } from "../overlay/overlay-context";
import { applyDateMask } from "./date-mask";
import type { CellEditor } from "../forms/form-collection-editor";
import type { PackedDate } from "../../dates/packed-date";
import { cellDateField } from "./date-cell-field";
import { createDateFieldState } from "./date-field-state";
import { dateFieldOptions, type DateValueProps } from "./date-value-props";
import type { DatePickerSelection } from "./date-picker-popup";
import { createDatePopup } from "./date-popup-session";
import styles from "./InputDate.module.css";

export interface InputDateProps extends DateValueProps {
  label?: string;
  "aria-label"?: string;
  id?: string;
  tableMode?: boolean;
  inputRef?: (element: HTMLInputElement) => void;
  /** A grid cell's editor, in place of the value props. */
  editor?: CellEditor<PackedDate | null>;
}

/** A typed date (or range of dates) with a day/month/year mask and a calendar popup. */
export function InputDate(props: InputDateProps): JSX.Element {
  const messages = useMessages();
  const range = props.selectionModeRange === true;
  const id = props.id ?? createUniqueId();
  const host = useOverlayHost();
  let input: HTMLInputElement | undefined;
  let focusByField = false;
  let composing = false;
  const focusField = (): void => {
    focusByField = true;
    input?.focus();
    focusByField = false;
  };
  const popup = createDatePopup({
    host,
    selection: () => selection(),
    dismiss: () => state.discard(),
    commit: () => state.commit(),
    restoreFocus: focusField,
  });
  const cell = props.editor;
  if (cell) {
    assertSingleInputAuthority(props);
    assertSingleInputAuthority(props, "startDate", "defaultStartDate", "fieldStart");
    assertSingleInputAuthority(props, "endDate", "defaultEndDate", "fieldEnd");
  }
  const state = cell
    ? cellDateField(cell, popup.close)
    : createDateFieldState(dateFieldOptions(props, () => messages, popup.close));
  const choose = (first: number | null, second: number | null): void => {
    state.choose(first, second);
    focusField();
  };
  const selection = (): DatePickerSelection =>
    range
      ? { kind: "range", start: state.first(), end: state.second(), select: choose }
      : { kind: "single", value: state.first(), select: (value) => choose(value, null) };

  const cellLocked = (): boolean => {
    const current = cell?.state();
    return current !== undefined && (current.kind === "retired" || !current.editable);
  };
  const blocked = (): boolean => props.disabled === true || props.readonly === true || cellLocked();
  const openPopup = (): void => {
    if (!blocked() && input) popup.open(input);
  };
  // Disposal closes the popup with "owner-dispose" through the host that `useOverlayHost` ties to us.

  createRenderEffect(() => {
    const text = state.text();
    if (input && input.value !== text) input.value = text;
  });

  const onInput = (event: InputEvent): void => {
    const element = event.currentTarget as HTMLInputElement;
    if (composing) return;
    const masked = applyDateMask(element.value, element.selectionStart ?? element.value.length, range);
    element.value = masked.text;
    element.setSelectionRange(masked.caret, masked.caret);
    state.setDraft(masked.text);
    openPopup();
  };
  const onKeyDown = (event: KeyboardEvent): void => {
    if (composing || event.isComposing) return;
    if (event.key === "Escape") {
      state.discard();
    } else if (event.key === "Enter") {
      state.commit();
    } else if (event.key === "ArrowDown") {
      if (!blocked() && input) popup.focusCalendar(input);
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };
  const onBlur = (event: FocusEvent): void => {
    const next = event.relatedTarget as Node | null;
    if (next && popup.popup()?.element.contains(next)) return;
    state.commit();
    popup.close();
  };

  return (
    <Field
      id={id}
      label={props.label}
      required={props.required}
      filled={state.text() !== ""}
      invalid={state.invalid()}
      noLabel={props.tableMode}
      class={props.tableMode === true ? styles.tableField : undefined}
    >
      <div class={classNames(styles.field, props.tableMode === true && styles.table)}>
        <input
          ref={(element) => {
            input = element;
            element.value = untrack(state.text);
            props.inputRef?.(element);
          }}
          id={id}
          type="text"
          role="combobox"
          autocomplete="off"
          inputMode="numeric"
          class={classNames(styles.input, state.invalid() && styles.invalid)}
          aria-label={props["aria-label"]}
          aria-haspopup="dialog"
          aria-expanded={popup.active()}
          aria-controls={popup.active() ? popup.popup()?.element.id : undefined}
          aria-readonly={props.readonly === true}
          aria-required={props.required === true}
          aria-invalid={state.invalid()}
          readOnly={props.readonly === true || cellLocked()}
          disabled={props.disabled}
          on:input={onInput}
          on:keydown={onKeyDown}
          on:click={openPopup}
          onFocus={(event) => {
            if (focusByField) return;
            openPopup();
            event.currentTarget.select();
          }}
          onBlur={onBlur}
          onCompositionStart={() => {
            composing = true;
            state.composing(true);
          }}
          onCompositionEnd={(event) => {
            composing = false;
            state.composing(false);
            onInput(event as unknown as InputEvent);
          }}
        />
        <span class={classNames("material-symbols-outlined", styles.icon)} aria-hidden="true">
          arrow_drop_down
        </span>
      </div>
    </Field>
  );
}
