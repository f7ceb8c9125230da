import { createComputed, createSignal, on, type JSX } from "solid-js";
import { TextInput, useFormValidator } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import { jsonEquals, writeJson } from "../model";
import type { FieldProps } from "./types";
import styles from "./SchemaForm.module.css";

interface ReviverContext {
  readonly source?: string;
}

/** JSON text to a value; integers beyond the safe range stay exact as bigints where the engine tells their text. */
export function parseJson(text: string): unknown {
  return JSON.parse(text, function (this: unknown, _key: string, value: unknown, context?: ReviverContext) {
    if (typeof value === "number" && !Number.isSafeInteger(value) && context?.source !== undefined)
      if (/^-?\d+$/.test(context.source)) return BigInt(context.source);
    return value;
  } as (key: string, value: unknown) => unknown);
}

const shown = (value: unknown): string => (value === undefined ? "" : (writeJson(value, 2) ?? ""));

// The typed text is kept as it is: the formatter never refuses, the field judges the JSON itself.
const textFormat = Object.freeze({ format: (text: string) => text, parse: (text: string) => text });

/** JSON text of the value; text that does not parse is marked and fails the form's validation. */
export function JsonField(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const [text, setText] = createSignal(shown(props.value));
  const [invalid, setInvalid] = createSignal(false);
  let passed: unknown = props.value;
  createComputed(
    on(
      () => props.value,
      (value) => {
        if (jsonEquals(value, passed) && value !== undefined) return;
        passed = value;
        setInvalid(false);
        setText(shown(value));
      },
      { defer: true },
    ),
  );
  useFormValidator(
    () => !invalid(),
    () => props.readonly !== true,
  );
  const commit = (next: string): void => {
    setText(next);
    if (next.trim() === "") {
      setInvalid(false);
      passed = undefined;
      props.onChange(undefined);
      return;
    }
    let parsed: unknown;
    try {
      parsed = parseJson(next);
    } catch {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    passed = parsed;
    props.onChange(parsed);
  };
  return (
    <TextInput<string>
      class={styles.json}
      label={props.label}
      aria-label={props.label}
      rows={8}
      format={textFormat}
      empty=""
      value={text()}
      readonly={props.readonly}
      required={props.required === true && props.readonly !== true}
      errorMessage={invalid() ? messages().invalidJson : undefined}
      onValueChange={commit}
    />
  );
}
