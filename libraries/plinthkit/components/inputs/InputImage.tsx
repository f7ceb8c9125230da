import {
  createEffect,
  createSignal,
  createUniqueId,
  onCleanup,
  Show,
  splitProps,
  untrack,
  type JSX,
} from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { classNames } from "../class-names";
import { useFormValidator } from "../forms/Form";
import { bindFormField } from "./bind-form-field";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";
import { Field } from "./Field";
import { assertSingleInputAuthority } from "./input-authority";
import styles from "./InputImage.module.css";

export interface InputImageProps extends Omit<
  JSX.ButtonHTMLAttributes<HTMLButtonElement>,
  "value" | "onClick" | "onDrop" | "type"
> {
  value?: File | null;
  defaultValue?: File | null;
  field?: FormField | FormFieldPath;
  /** @default "image/*" */
  accept?: string;
  required?: boolean;
  readonly?: boolean;
  disabled?: boolean;
  validationFunction?: (file: File | null) => boolean;
  onValueChange?: (file: File | null) => void;
  onInvalidFile?: (file: File | null) => void;
  label?: string;
}

/** Whether a file matches an accept list: ".ext" the name's end, "type/*" the MIME type's start, else the whole type. */
export function matchesAccept(file: File, accept: string): boolean {
  const name = file.name.toLowerCase();
  const type = file.type.toLowerCase();
  return accept
    .split(",")
    .map((entry) => entry.trim().toLowerCase())
    .filter((entry) => entry !== "")
    .some((entry) =>
      entry.startsWith(".")
        ? name.endsWith(entry)
        : entry.endsWith("/*")
          ? type.startsWith(entry.slice(0, -1))
          : type === entry,
    );
}

/** A drop zone and file chooser for one image, with its preview. */
export function InputImage(props: InputImageProps): JSX.Element {
  assertSingleInputAuthority(props);
  const [own, native] = splitProps(props, [
    "value",
    "defaultValue",
    "field",
    "accept",
    "required",
    "readonly",
    "disabled",
    "validationFunction",
    "onValueChange",
    "onInvalidFile",
    "label",
    "id",
    "class",
  ]);
  const messages = useMessages();
  const id = own.id ?? createUniqueId();
  const controlled = "value" in props;
  const [stored, setStored] = createSignal<File | null>(untrack(() => own.defaultValue ?? null));
  const [invalid, setInvalid] = createSignal(false);
  const [dragging, setDragging] = createSignal(false);
  const [preview, setPreview] = createSignal<string>();
  const value = (): File | null => (controlled ? (own.value ?? null) : stored());
  const locked = (): boolean => own.disabled === true || own.readonly === true;
  const accept = (): string => own.accept ?? "image/*";
  let chooser: HTMLInputElement | undefined;

  const acceptable = (file: File | null): boolean =>
    (file !== null || own.required !== true) &&
    (file === null || matchesAccept(file, accept())) &&
    own.validationFunction?.(file) !== false;

  const take = (file: File | null): void => {
    if (!acceptable(file)) {
      setInvalid(true);
      own.onInvalidFile?.(file);
      return;
    }
    setInvalid(false);
    if (!controlled) setStored(file);
    own.onValueChange?.(file);
  };
  const validate = (): boolean => {
    if (untrack(locked)) return true;
    const ok = acceptable(untrack(value));
    setInvalid(!ok);
    return ok;
  };

  if ("field" in props) {
    bindFormField(
      () => own.field,
      (field) =>
        field.register(validate, stored, (written) => setStored(written instanceof File ? written : null)),
    );
  } else if (controlled) useFormValidator(validate, () => !locked());

  createEffect(() => {
    const file = value();
    if (!file) return setPreview(undefined);
    const url = URL.createObjectURL(file);
    setPreview(url);
    onCleanup(() => URL.revokeObjectURL(url));
  });

  const open = (): void => {
    if (own.readonly !== true && own.disabled !== true) chooser?.click();
  };
  const onDrop = (event: DragEvent): void => {
    event.preventDefault();
    setDragging(false);
    if (locked()) return;
    const file = event.dataTransfer?.files[0];
    if (file) take(file);
  };

  return (
    <Field
      id={id}
      label={own.label}
      required={own.required}
      filled={value() !== null}
      invalid={invalid()}
      error={invalid() ? messages.image.invalidType : undefined}
    >
      <div class={classNames(styles.image, own.class)}>
        <button
          {...native}
          id={id}
          type="button"
          class={classNames(styles.zone, dragging() && styles.dragging)}
          disabled={own.disabled}
          aria-invalid={invalid()}
          aria-describedby={invalid() ? `${id}-error` : undefined}
          on:click={open}
          onDragOver={(event) => {
            event.preventDefault();
            if (!locked()) setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={onDrop}
        >
          <Show
            when={preview()}
            fallback={
              <>
                <span>{messages.image.dropOrChoose}</span>
                <span class={styles.choose}>{messages.image.choose}</span>
              </>
            }
          >
            {(url) => <img class={styles.preview} src={url()} alt={messages.image.previewAlt} />}
          </Show>
        </button>
        <input
          ref={(element) => (chooser = element)}
          type="file"
          class={styles.hidden}
          accept={accept()}
          tabIndex={-1}
          aria-hidden="true"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            // Cleared so that choosing the same file again still reports a change.
            event.currentTarget.value = "";
            if (file) take(file);
          }}
        />
        <Show when={value() !== null && !locked()}>
          <div class={styles.actions}>
            <button type="button" on:click={open}>
              {messages.image.replace}
            </button>
            <button type="button" on:click={() => take(null)}>
              {messages.image.clear}
            </button>
          </div>
        </Show>
      </div>
    </Field>
  );
}
