import type { JSX } from "solid-js";
import {
  createNumberFormatter,
  InputNumber,
  InputText,
  type ExternalInputEditor,
  type InputFormatter,
} from "@vantrel/plinthkit";
import type { LineGridCell } from "./LineGrid";

type FieldsOf<T, V> = { [K in keyof T & string]: T[K] extends V ? K : never }[keyof T & string];

const textFormat: InputFormatter<string> = Object.freeze({
  format: (value: string) => value,
  parse: (text: string) => text,
});

/** A table-mode text input over a text field of the line. */
export function textEditor<T>(field: FieldsOf<T, string>): (cell: LineGridCell<T>) => JSX.Element {
  return (cell) => (
    <InputText
      tableMode
      aria-label={cell.label}
      editor={
        cell.fieldEditor(field, textFormat as InputFormatter<T[typeof field]>) as ExternalInputEditor<
          string | null | undefined
        >
      }
      onEnter={cell.focusNext}
    />
  );
}

export interface NumberEditorOptions {
  integer?: boolean;
  /** How the number shows while the cell has no focus. */
  formatter?: Intl.NumberFormat | ((value: number) => string);
}

/** A table-mode number input over a number field of the line; clearing it writes 0. */
export function numberEditor<T>(
  field: FieldsOf<T, number>,
  options: NumberEditorOptions = {},
): (cell: LineGridCell<T>) => JSX.Element {
  const plain = createNumberFormatter(options.integer === true, options.formatter);
  const format: InputFormatter<number> = Object.freeze({
    format: (value: number) => plain.format(value),
    edit: (value: number) => plain.edit?.(value) ?? String(value),
    parse: (text: string) => plain.parse(text, null) ?? 0,
  });
  return (cell) => (
    <InputNumber
      tableMode
      integer={options.integer}
      aria-label={cell.label}
      editor={
        cell.fieldEditor(field, format as InputFormatter<T[typeof field]>) as ExternalInputEditor<
          number | null | undefined
        >
      }
      onEnter={cell.focusNext}
    />
  );
}
