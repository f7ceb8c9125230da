import {
  createRenderEffect,
  createSignal,
  createUniqueId,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { classNames } from "../class-names";
import { Field } from "../inputs/Field";
import { assertSingleInputAuthority } from "../inputs/input-authority";
import { applyDateMask } from "./date-mask";
import type { CellEditor } from "../../utils/form-collection-editor";
import type { PackedDate } from "../../utils/packed-date";
import { cellDateField } from "./date-cell-field";
import { createDateFieldState } from "./date-field-state";
import { dateFieldOptions, type DateValueProps } from "./date-value-props";
import { DatePickerPopup } from "./DatePickerPopup";
import styles from "./InputDate.module.css";
import { InputDatePicker, type DatePickerController } from "./InputDatePicker";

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
  const popupId = `${id}-popup`;
  const [open, setOpen] = createSignal(false);
  const close = (): void => {
    setOpen(false);
  };
  const cell = props.editor;
  if (cell) {
    assertSingleInputAuthority(props);
    assertSingleInputAuthority(props, "startDate", "defaultStartDate", "fieldStart");
    assertSingleInputAuthority(props, "endDate", "defaultEndDate", "fieldEnd");
  }
  const state = cell
    ? cellDateField(cell, close)
    : createDateFieldState(dateFieldOptions(props, () => messages, close));
  const cellLocked = (): boolean => {
    const current = cell?.state();
    return current !== undefined && (current.kind === "retired" || !current.editable);
  };
  const blocked = (): boolean => props.disabled === true || props.readonly === true || cellLocked();
  let input: HTMLInputElement | undefined;
  let popup: HTMLElement | undefined;
  let calendar: DatePickerController | undefined;
  let focusByField = false;
  let composing = false;

  const openPopup = (): void => {
    if (!blocked()) setOpen(true);
  };
  const focusField = (): void => {
    focusByField = true;
    input?.focus();
    focusByField = false;
  };
  onCleanup(() => setOpen(false));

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
      openPopup();
      queueMicrotask(() => calendar?.focus());
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };
  const onBlur = (event: FocusEvent): void => {
    const next = event.relatedTarget as Node | null;
    if (next && popup?.contains(next)) return;
    state.commit();
    setOpen(false);
  };
  const choose = (first: number | null, second?: number | null): void => {
    state.choose(first, second ?? null);
    focusField();
  };
  const selectionProps = (): DateValueProps =>
    range
      ? { selectionModeRange: true, startDate: state.first(), endDate: state.second(), onValueChange: choose }
      : { value: state.first(), onValueChange: choose };

  return (
    <Field
      id={id}
      label={props.label}
      required={props.required}
      filled={state.text() !== ""}
      invalid={state.invalid()}
      noLabel={props.tableMode}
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
          aria-expanded={open()}
          aria-controls={open() ? popupId : undefined}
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
      <Show when={open() && input}>
        {(anchor) => (
          <DatePickerPopup
            id={popupId}
            anchor={anchor()}
            popupRef={(element) => (popup = element)}
            onEscape={() => {
              state.discard();
              focusField();
            }}
            onFocusLeave={(next) => {
              if (next === input) return;
              state.commit();
              setOpen(false);
            }}
            calendar={(controllerRef, fill) => (
              <InputDatePicker
                {...selectionProps()}
                hideBorders
                fill={fill()}
                controllerRef={(controller) => {
                  calendar = controller;
                  controllerRef(controller);
                }}
              />
            )}
          />
        )}
      </Show>
    </Field>
  );
}
