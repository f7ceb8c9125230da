import { createMemo, type JSX } from "solid-js";
import { InputSelect } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import { asRecord, defaultValueOf, isObject, jsonEquals, resolveSchema, type Schema } from "../model";
import { SchemaField } from "./SchemaForm";
import { inherited, type FieldProps } from "./types";

const typeOfValue = (value: unknown): string[] => {
  if (value === null) return ["null"];
  if (Array.isArray(value)) return ["array"];
  if (typeof value === "number" || typeof value === "bigint")
    return Number.isInteger(typeof value === "bigint" ? 0 : value) ? ["integer", "number"] : ["number"];
  return [typeof value];
};

/** The index of the alternative a value belongs to. */
export function currentAlternative(alternatives: readonly Schema[], value: unknown): number {
  const byConst = alternatives.findIndex(
    (alternative) =>
      Object.prototype.hasOwnProperty.call(alternative, "const") && jsonEquals(alternative.const, value),
  );
  if (byConst >= 0) return byConst;
  if (value === null) {
    const byNull = alternatives.findIndex((alternative) => alternative.type === "null");
    if (byNull >= 0) return byNull;
  }
  if (isObject(value)) {
    const byConstants = alternatives.findIndex((alternative) => {
      const constants = Object.entries(asRecord(alternative.properties)).filter(([, property]) =>
        Object.prototype.hasOwnProperty.call(asRecord(property), "const"),
      );
      return (
        constants.length > 0 &&
        constants.every(([key, property]) => jsonEquals(asRecord(property).const, value[key]))
      );
    });
    if (byConstants >= 0) return byConstants;
  }
  // Without constants to tell them apart, the value's own type picks the alternative.
  const types = typeOfValue(value);
  const byType = alternatives.findIndex((alternative) =>
    types.includes(String(alternative.type ?? (isObject(alternative.properties) ? "object" : ""))),
  );
  return byType >= 0 ? byType : 0;
}

/** A select of the alternatives, then the field of the chosen one. */
export function ChoiceField(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const alternatives = createMemo((): Schema[] => {
    const list = Array.isArray(props.resolved.oneOf) ? props.resolved.oneOf : props.resolved.anyOf;
    return (Array.isArray(list) ? list : []).map((alternative) =>
      resolveSchema(alternative, props.root, (props.depth ?? 0) + 1),
    );
  });
  const index = (): number => currentAlternative(alternatives(), props.value);
  const items = (): (readonly [number, string])[] =>
    alternatives().map((alternative, position) => [
      position,
      typeof alternative.title === "string"
        ? alternative.title
        : typeof alternative.type === "string"
          ? alternative.type
          : String(position + 1),
    ]);
  return (
    <div class="d-flex flex-column gap-2">
      <InputSelect<number>
        label={props.label ?? messages().type}
        aria-label={props.label ?? messages().type}
        items={items()}
        itemMode="pair"
        value={index()}
        readonly={props.readonly}
        onValueChange={(chosen) => {
          if (chosen === null || chosen === index()) return;
          props.onChange(defaultValueOf(alternatives()[chosen], props.root, (props.depth ?? 0) + 1));
        }}
      />
      <SchemaField
        schema={alternatives()[index()] ?? {}}
        {...inherited(props)}
        ui={props.ui}
        required={props.required}
        value={props.value}
        onChange={props.onChange}
        readonly={props.readonly}
        path={props.path}
        depth={(props.depth ?? 0) + 1}
      />
    </div>
  );
}
