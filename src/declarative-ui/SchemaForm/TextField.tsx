import { createMemo, type JSX } from "solid-js";
import { InputText } from "@vantrel/plinthkit";
import { useDeclarativeMessages, type DeclarativeMessages } from "../language";
import { isObject, type Schema } from "../model";
import { focusNextField } from "./SchemaForm";
import type { FieldProps } from "./types";

export const SECRET_PLACEHOLDER = "••••••••";

/** A stored secret: a write-only field's value that is an object with a text `$secret`. */
export const isStoredSecret = (schema: Schema, value: unknown): boolean =>
  schema.writeOnly === true && isObject(value) && typeof value.$secret === "string";

/** The message a text gets from the schema's pattern, or undefined when it passes. */
export function patternError(
  schema: Schema,
  text: string,
  messages: DeclarativeMessages,
): string | undefined {
  if (typeof schema.pattern !== "string") return undefined;
  let pattern: RegExp;
  try {
    pattern = new RegExp(schema.pattern, "u");
  } catch {
    return messages.unsupportedValidation;
  }
  if (text === "" || pattern.test(text)) return undefined;
  const custom = schema.errorMessage;
  if (typeof custom === "string") return custom;
  if (isObject(custom) && typeof custom.pattern === "string") return custom.pattern;
  return messages.invalidFormat;
}

export function TextField(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const secret = (): boolean => isStoredSecret(props.resolved, props.value);
  const nullable = (): boolean => props.resolved.nullable === true;
  const text = (): string => (typeof props.value === "string" ? props.value : "");
  const required = (): boolean =>
    props.required === true && !secret() && !nullable() && props.readonly !== true;
  const error = createMemo((): string | undefined => {
    if (props.readonly === true || props.resolved.readOnly === true || secret()) return undefined;
    return patternError(props.resolved, text(), messages());
  });
  const length = (key: "minLength" | "maxLength"): number | undefined =>
    typeof props.resolved[key] === "number" ? (props.resolved[key] as number) : undefined;
  return (
    <InputText
      label={props.label}
      noLabel={props.tableMode}
      aria-label={props.label}
      tableMode={props.tableMode}
      type={props.resolved.writeOnly === true ? "password" : "text"}
      placeholder={secret() ? SECRET_PLACEHOLDER : undefined}
      minLength={length("minLength")}
      maxLength={length("maxLength")}
      required={required()}
      readonly={props.readonly === true || props.resolved.readOnly === true}
      value={text()}
      errorMessage={error()}
      onValueChange={(next) => {
        if (next !== "") props.onChange(next);
        else if (nullable()) props.onChange(null);
        else if (props.required !== true) props.onChange(undefined);
        else props.onChange("");
      }}
      onEnter={props.tableMode === true ? () => focusNextField() : undefined}
    />
  );
}
