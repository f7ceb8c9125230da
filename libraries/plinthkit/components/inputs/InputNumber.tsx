import { createMemo, splitProps, type JSX } from "solid-js";
import { createNumberFormatter } from "./number-formatter";
import { TextInput, type TextInputProps } from "./TextInput";

export type InputNumberProps = Omit<TextInputProps<number | null>, "format" | "empty"> & {
  /** Accept only whole numbers (safe integers). */
  integer?: boolean;
  formatter?: Intl.NumberFormat | ((value: number) => string);
};

/** A number input; the typed text is read only when committed. */
export function InputNumber(props: InputNumberProps): JSX.Element {
  const [own, rest] = splitProps(props, ["integer", "formatter"]);
  const format = createMemo(() => createNumberFormatter(own.integer === true, own.formatter));
  return (
    <TextInput<number | null>
      inputMode={own.integer === true ? "numeric" : "decimal"}
      {...rest}
      format={format()}
      empty={null}
    />
  );
}
