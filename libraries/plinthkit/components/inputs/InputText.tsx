import { splitProps, type JSX } from "solid-js";
import type { InputFormatter } from "./input-editor";
import { toDisplayText, toText, type Utf8TextView } from "./text-values";
import { TextInput, type TextInputProps } from "./TextInput";

export type TextValue = string | { asString(): string } | Utf8TextView;

export type InputTextProps = Omit<
  TextInputProps<string | null>,
  "format" | "empty" | "value" | "defaultValue" | "onValueChange"
> & {
  value?: TextValue | null;
  defaultValue?: TextValue | null;
  /** Receives "" for null. */
  onValueChange?: (value: string) => void;
};

// Parsing keeps the text as typed, so an emptied field holds "" rather than null.
const textFormatter: InputFormatter<string | null> = Object.freeze({
  format: (value: string | null) => toDisplayText(value),
  parse: (text: string) => text,
});

const asString = (value: TextValue | null | undefined): string | null =>
  value === null || value === undefined ? null : toText(value);

/** A single-line text input; text views are read as strings. */
export function InputText(props: InputTextProps): JSX.Element {
  const [own, rest] = splitProps(props, ["value", "defaultValue", "onValueChange"]);
  const authority: Partial<TextInputProps<string | null>> = {};
  if ("value" in props)
    Object.defineProperty(authority, "value", { get: () => asString(own.value), enumerable: true });
  if ("defaultValue" in props) authority.defaultValue = asString(props.defaultValue);
  return (
    <TextInput<string | null>
      {...rest}
      {...authority}
      format={textFormatter}
      empty={null}
      onValueChange={(value) => own.onValueChange?.(value ?? "")}
    />
  );
}
