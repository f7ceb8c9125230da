import type { JSX } from "solid-js";
import { InputSelect } from "@vantrel/plinthkit";
import { writeJson } from "../model";
import { parseJson } from "./JsonField";
import type { FieldProps } from "./types";

/** A select of the schema's `enum`: keyed by each value's JSON text, shown by `enumNames` or the value. */
export function EnumField(props: FieldProps): JSX.Element {
  const values = (): unknown[] =>
    Array.isArray(props.resolved.enum) ? (props.resolved.enum as unknown[]) : [];
  const items = (): (readonly [string, string])[] => {
    const names = Array.isArray(props.resolved.enumNames) ? (props.resolved.enumNames as unknown[]) : [];
    return values().map((value, index) => {
      const key = writeJson(value) ?? "null";
      const name = names[index];
      const text = typeof name === "string" ? name : typeof value === "string" ? value : key;
      return [key, text] as const;
    });
  };
  const current = (): string | null => (props.value === undefined ? null : (writeJson(props.value) ?? null));
  return (
    <InputSelect<string>
      label={props.label}
      aria-label={props.label}
      tableMode={props.tableMode}
      items={items()}
      itemMode="pair"
      value={current()}
      required={props.required === true && props.readonly !== true}
      readonly={props.readonly}
      onValueChange={(key) => props.onChange(key === null ? undefined : parseJson(key))}
    />
  );
}
