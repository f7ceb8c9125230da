import {
  createRenderEffect,
  createUniqueId,
  mergeProps,
  Show,
  splitProps,
  untrack,
  type JSX,
} from "solid-js";
import { classNames } from "../class-names";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";
import { Field } from "./Field";
import { assertSingleInputAuthority } from "./input-authority";
import { createInputEditor, type InputEditor, type InputElement, type InputFormatter } from "./input-editor";
import styles from "./TextInput.module.css";

/** An editor driven from outside the input, such as a grid cell's. */
export interface ExternalInputEditor<T> extends InputEditor<T> {
  readonly filled: () => boolean;
  readonly readOnly: () => boolean;
  readonly disabled: () => boolean;
}

type NativeAttributes = Omit<
  JSX.InputHTMLAttributes<HTMLInputElement>,
  "value" | "onInput" | "onKeyDown" | "onFocus" | "onBlur" | "onChange" | "ref" | "children"
>;

export interface TextInputProps<T> extends NativeAttributes {
  /** A grid cell's editor; a retired cell has no value. */
  editor?: ExternalInputEditor<T | undefined>;
  field?: FormField | FormFieldPath;
  value?: T;
  defaultValue?: T;
  format: InputFormatter<T>;
  empty: T;
  onValueChange?: (value: T) => void;
  validationFunction?: (value: T) => boolean;
  label?: string;
  noLabel?: boolean;
  tableMode?: boolean;
  invalid?: boolean;
  errorMessage?: string;
  inputRef?: (element: InputElement) => void;
  editorRef?: (editor: InputEditor<T | undefined>) => void;
  onEnter?: (event: KeyboardEvent) => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  onFocus?: (event: FocusEvent) => void;
  onBlur?: (event: FocusEvent) => void;
  onInput?: (event: InputEvent) => void;
  leading?: JSX.Element;
  readonly?: boolean;
  /** Renders a text area with this many rows; Enter then adds a line instead of committing. */
  rows?: number;
  /** Extra style of the element, such as a computed height. */
  elementStyle?: JSX.CSSProperties;
  /** Wraps the native element, such as in a frame that carries its scrollbar. */
  frame?: (element: JSX.Element) => JSX.Element;
}

const isFilled = (value: unknown): boolean => value !== null && value !== undefined && value !== "";

/** The common text input: one editor, a native element and, outside tables, its field frame. */
export function TextInput<T>(props: TextInputProps<T>): JSX.Element {
  assertSingleInputAuthority(props);
  const [own, native] = splitProps(props, [
    "editor",
    "field",
    "value",
    "defaultValue",
    "format",
    "empty",
    "onValueChange",
    "validationFunction",
    "label",
    "noLabel",
    "tableMode",
    "invalid",
    "errorMessage",
    "inputRef",
    "editorRef",
    "onEnter",
    "onKeyDown",
    "onFocus",
    "onBlur",
    "onInput",
    "leading",
    "id",
    "readonly",
    "rows",
    "elementStyle",
    "frame",
    "class",
  ]);
  const id = own.id ?? createUniqueId();
  const validationDisabled = (): boolean =>
    native.disabled === true || native.readOnly === true || own.readonly === true;
  const external = own.editor;
  const editor: InputEditor<T | undefined> =
    external ??
    createInputEditor<T>({
      controlled: "value" in props,
      value: () => (own.value ?? own.empty) as T,
      initial: (own.defaultValue ?? own.empty) as T,
      empty: own.empty,
      format: () => own.format,
      field: "field" in props ? () => own.field : undefined,
      validate: (value) => {
        if (native.required === true && (value === null || value === "")) return false;
        return own.validationFunction?.(value) !== false;
      },
      validationError: () => own.errorMessage !== undefined,
      onChange: (value) => own.onValueChange?.(value),
      validationDisabled,
    });
  own.editorRef?.(editor);

  const shownError = (): string | undefined => (editor.unchecked() ? undefined : own.errorMessage);
  const invalid = (): boolean =>
    !editor.unchecked() && (own.invalid === true || editor.invalid() || shownError() !== undefined);
  const filled = (): boolean => (external ? external.filled() : isFilled(editor.value()));
  const errorId = (): string | undefined => (shownError() !== undefined ? `${id}-error` : undefined);

  const bind = (element: InputElement): void => {
    editor.bind(element);
    own.inputRef?.(element);
  };
  const onKeyDown = (event: KeyboardEvent): void => {
    own.onKeyDown?.(event);
    if (event.defaultPrevented || event.isComposing || event.key !== "Enter" || own.rows !== undefined)
      return;
    editor.commit();
    own.onEnter?.(event);
  };
  const onFocus = (event: FocusEvent): void => {
    editor.focus();
    own.onFocus?.(event);
    if (own.tableMode === true) (event.currentTarget as InputElement).select();
  };

  const attributes = mergeProps(native, {
    id,
    get style() {
      return own.elementStyle;
    },
    get class() {
      return classNames(
        styles.input,
        own.tableMode === true && styles.table,
        filled() && styles.filled,
        invalid() && styles.invalid,
        own.class,
      );
    },
    get readOnly() {
      return native.readOnly === true || own.readonly === true || (external?.readOnly() ?? false);
    },
    get disabled() {
      return native.disabled === true || (external?.disabled() ?? false);
    },
    get "aria-invalid"() {
      return invalid();
    },
    get "aria-errormessage"() {
      return errorId();
    },
    get "aria-describedby"() {
      return errorId();
    },
    get title() {
      return own.tableMode === true ? shownError() : native.title;
    },
    onInput: (event: InputEvent) => {
      editor.input();
      own.onInput?.(event);
    },
    onChange: () => editor.commit(),
    onCompositionStart: () => editor.compositionStart(),
    onCompositionEnd: () => editor.compositionEnd(),
    onKeyDown,
    onFocus,
    onBlur: (event: FocusEvent) => {
      editor.blur();
      own.onBlur?.(event);
    },
  });
  const element = (
    untrack(() => own.rows) === undefined ? (
      <input type="text" autocomplete="off" {...attributes} ref={bind} />
    ) : (
      <textarea
        {...(attributes as JSX.TextareaHTMLAttributes<HTMLTextAreaElement>)}
        rows={own.rows}
        ref={bind}
      />
    )
  ) as InputElement;
  // Custom validity follows the shown error, which appears only after a commit.
  createRenderEffect(() => element.setCustomValidity(shownError() ?? ""));
  const framed = untrack(() => (own.frame ? own.frame(element) : element));

  return (
    <Show when={own.tableMode !== true} fallback={framed}>
      <Field
        id={id}
        label={own.label}
        noLabel={own.noLabel}
        required={native.required}
        error={shownError()}
        filled={filled()}
        invalid={invalid()}
      >
        <div class={styles.row}>
          {own.leading}
          {framed}
        </div>
      </Field>
    </Show>
  );
}
