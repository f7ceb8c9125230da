import { createComputed, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { useFormValidator } from "../forms/Form";
import { bindFormField } from "./bind-form-field";
import type { FormCommitMode, FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";

/** How an input turns its value into text and back; `parse` throws SyntaxError or RangeError for refused text. */
export interface InputFormatter<T> {
  format(value: T): string;
  /** The text while focused, when it differs from the display text. */
  edit?(value: T): string;
  parse(text: string, current: T): T;
}

export type InputCheckState = "checked" | "unchecked" | "invalid";

export interface InputEditorOptions<T> {
  controlled?: boolean;
  value?: Accessor<T>;
  initial?: T;
  empty: T;
  format: Accessor<InputFormatter<T>>;
  field?: Accessor<FormField | FormFieldPath | undefined>;
  validate?: (value: T) => boolean;
  /** Whether an error message is present. */
  validationError?: Accessor<boolean>;
  onChange?: (value: T) => void;
  validationDisabled?: Accessor<boolean>;
}

export type InputElement = HTMLInputElement | HTMLTextAreaElement;

export interface InputEditor<T> {
  readonly value: Accessor<T>;
  readonly invalid: Accessor<boolean>;
  readonly unchecked: Accessor<boolean>;
  commit(mode?: FormCommitMode): boolean;
  write(value: T): void;
  validate(): boolean;
  input(): void;
  adjust(transform: (value: T) => T): boolean;
  bind(element: InputElement): void;
  focus(): void;
  blur(): void;
  compositionStart(): void;
  compositionEnd(): void;
}

const isParseError = (error: unknown): boolean => error instanceof SyntaxError || error instanceof RangeError;

/** The engine of a text-like input: free typing, parsed and validated only on commit. */
export function createInputEditor<T>(options: InputEditorOptions<T>): InputEditor<T> {
  const controlled = options.controlled === true;
  if (controlled && options.field) throw new TypeError("Use either field or value on an input");
  const [own, setOwn] = createSignal<T>(options.initial ?? options.empty);
  const [state, setState] = createSignal<InputCheckState>("checked");
  const [uncommitted, setUncommitted] = createSignal(false);
  const value: Accessor<T> = controlled && options.value ? options.value : own;
  const disabled = (): boolean => options.validationDisabled?.() === true;
  let revision = 0;
  let disposed = false;
  let element: InputElement | undefined;
  let focused = false;
  let composing = false;
  let lastWritten: string | undefined;
  let currentField: FormField | undefined;

  const displayText = (): string =>
    untrack(() => {
      const formatter = options.format();
      const current = value();
      return focused && formatter.edit ? formatter.edit(current) : formatter.format(current);
    });

  const writeText = (text: string): void => {
    if (!element) return;
    element.value = text;
    lastWritten = text;
    setUncommitted(false);
  };

  createComputed(
    on(
      value,
      () => {
        revision++;
        setState("checked");
        writeText(displayText());
      },
      { defer: true },
    ),
  );
  createComputed(
    on(
      options.format,
      () => {
        if (!focused && !composing && untrack(state) !== "invalid") writeText(displayText());
      },
      { defer: true },
    ),
  );
  createComputed(on(disabled, () => revision++, { defer: true }));

  const apply = (next: T): void => {
    const rev = revision;
    const bound = element;
    const text = bound?.value;
    setState("checked");
    const previous = untrack(value);
    if (!controlled) setOwn(() => next);
    if (next !== previous) options.onChange?.(next);
    if (rev === revision && bound && bound === element && bound.value === text) writeText(displayText());
  };

  const commitWith = (mode: FormCommitMode, transform?: (value: T) => T): boolean =>
    untrack(() => {
      const rev = revision;
      if (disposed || composing || disabled()) return false;
      if (!element) return true;
      const text = element.value;
      if (text === lastWritten && !transform) {
        setState("checked");
        return true;
      }
      const formatter = options.format();
      const current = value();
      const field = currentField;
      let parsed: T;
      try {
        parsed = text === lastWritten ? current : formatter.parse(text, current);
      } catch (error) {
        if (!isParseError(error)) throw error;
        if (rev === revision && element.value === text) setState("invalid");
        return false;
      }
      if (transform) parsed = transform(parsed);
      const overtaken =
        value() !== current ||
        options.format() !== formatter ||
        field !== currentField ||
        element.value !== text ||
        rev !== revision;
      if (overtaken) return false;
      if (mode !== "draft" && options.validate?.(parsed) === false) {
        setState("invalid");
        return false;
      }
      apply(parsed);
      return true;
    });

  const validate = (): boolean =>
    untrack(() => {
      if (disabled()) return true;
      const rev = revision;
      const result = !composing && state() !== "invalid" && options.validate?.(value()) !== false;
      if (rev !== revision) return false;
      setState(result ? "checked" : "invalid");
      return result && options.validationError?.() !== true;
    });

  const recomputeUncommitted = (): void => {
    setUncommitted(composing || (element !== undefined && element.value !== lastWritten));
  };

  const fieldOption = options.field;
  if (fieldOption) {
    bindFormField(fieldOption, (field) => {
      revision++;
      currentField = field;
      const unregister = field.register(
        validate,
        own,
        (written) => {
          revision++;
          setOwn(() => (written ?? options.empty) as T);
          setState("checked");
          writeText(displayText());
        },
        (mode) => disabled() || commitWith(mode),
        () => uncommitted() && !disabled(),
      );
      return () => {
        revision++;
        currentField = undefined;
        unregister();
      };
    });
  } else if (controlled) {
    useFormValidator(
      validate,
      () => !disabled(),
      (mode) => commitWith(mode),
      () => uncommitted(),
    );
  }

  onCleanup(() => {
    disposed = true;
    revision++;
  });

  return Object.freeze({
    value,
    invalid: () => state() === "invalid",
    unchecked: () => state() === "unchecked",
    commit: (mode: FormCommitMode = "complete") => commitWith(mode),
    write: (next: T) => untrack(() => apply(next)),
    validate,
    input: () => {
      setState("unchecked");
      recomputeUncommitted();
    },
    adjust: (transform: (value: T) => T) => commitWith("complete", transform),
    bind: (bound: InputElement) => {
      element = bound;
      writeText(displayText());
    },
    focus: () => {
      focused = true;
      const formatter = untrack(options.format);
      if (element && element.value === formatter.format(untrack(value))) writeText(displayText());
    },
    blur: () => {
      const formatter = untrack(options.format);
      const editText = formatter.edit ? formatter.edit(untrack(value)) : undefined;
      focused = false;
      if (element && editText !== undefined && element.value === editText) writeText(displayText());
    },
    compositionStart: () => {
      composing = true;
      setState("unchecked");
      setUncommitted(true);
    },
    compositionEnd: () => {
      composing = false;
      recomputeUncommitted();
    },
  });
}
