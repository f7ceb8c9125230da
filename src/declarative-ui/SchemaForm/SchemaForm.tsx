import { createMemo, Match, mergeProps, Switch, type JSX } from "solid-js";
import { InputCheckbox, InputNumber, InputText, focusNextElement } from "@vantrel/plinthkit";
import { LanguageScope } from "../language";
import {
  asRecord,
  isObject,
  isObjectLike,
  resolveSchema,
  SCHEMA_DEPTH_LIMIT,
  writeJson,
  type Schema,
} from "../model";
import { ArrayTable } from "./ArrayTable";
import { ChoiceField } from "./ChoiceField";
import { JsonField } from "./JsonField";
import { KeyedCollection } from "./KeyedCollection";
import { NullableObjectField, ObjectFields, SingleEntryField } from "./ObjectFields";
import { RemoteOptionsField } from "./RemoteOptionsField";
import { EnumField } from "./EnumField";
import { TextField } from "./TextField";
import type { FieldProps, SchemaFormProps } from "./types";
import styles from "./SchemaForm.module.css";

const NULLABLE_WITH: ReadonlySet<unknown> = new Set(["string", "number", "integer", "object"]);
const SCALAR_ITEMS: ReadonlySet<unknown> = new Set(["string", "number", "integer", "boolean"]);

/** A type list as one nullable type, or as alternatives of the schema with each type. */
export function normaliseTypeList(schema: Schema): Schema {
  if (!Array.isArray(schema.type)) return schema;
  const types = schema.type as unknown[];
  const others = types.filter((type) => type !== "null");
  if (
    types.includes("null") &&
    others.length === 1 &&
    NULLABLE_WITH.has(others[0]) &&
    !Array.isArray(schema.enum)
  )
    return { ...schema, type: others[0], nullable: true };
  const { type: _type, ...rest } = schema;
  void _type;
  return { ...rest, oneOf: types.map((type) => ({ ...rest, type })) };
}

/** Which editor a schema gets, the first rule that applies. */
export type EditorKind =
  | "json"
  | "choice"
  | "const"
  | "remoteOptions"
  | "enum"
  | "nullableObject"
  | "singleEntry"
  | "arrayTable"
  | "keyedCollection"
  | "object"
  | "boolean"
  | "number"
  | "null"
  | "text";

export function editorKind(schema: Schema, ui: Readonly<Record<string, unknown>>, depth: number): EditorKind {
  if (depth > SCHEMA_DEPTH_LIMIT) return "json";
  if (Array.isArray(schema.oneOf) || Array.isArray(schema.anyOf)) return "choice";
  if (Object.prototype.hasOwnProperty.call(schema, "const")) return "const";
  if (isObject(ui.optionsSource)) return "remoteOptions";
  if (Array.isArray(schema.enum)) return "enum";
  const objectLike = isObjectLike(schema);
  if (objectLike && schema.nullable === true) return "nullableObject";
  if (objectLike && ui.presentation === "single") return "singleEntry";
  if (schema.type === "array") {
    const items = asRecord(schema.items);
    if (ui.presentation === "table" || SCALAR_ITEMS.has(items.type)) return "arrayTable";
    return "keyedCollection";
  }
  if (objectLike && !isObject(schema.properties) && isObject(schema.additionalProperties))
    return "keyedCollection";
  if (objectLike) return "object";
  if (schema.type === "boolean") return "boolean";
  if (schema.type === "integer" || schema.type === "number") return "number";
  if (schema.type === "null") return "null";
  if (schema.type === undefined && schema.writeOnly !== true) return "json";
  return "text";
}

/** In table mode Enter moves on to the next field that is not a button. */
export const focusNextField = (): void =>
  focusNextElement((element) => element.tagName !== "BUTTON" || element.getAttribute("role") === "combobox");

function ConstField(props: FieldProps): JSX.Element {
  const text = (): string => {
    const value = props.resolved.const;
    if (value === null) return "";
    return typeof value === "string" ? value : (writeJson(value) ?? "");
  };
  return (
    <InputText
      label={props.label}
      noLabel={props.tableMode}
      aria-label={props.label}
      tableMode={props.tableMode}
      value={text()}
      readonly
    />
  );
}

function BooleanField(props: FieldProps): JSX.Element {
  return (
    <InputCheckbox
      label={props.label}
      checked={props.value === true}
      readonly={props.readonly}
      disabled={props.readonly}
      onValueChange={(checked) => props.onChange(checked === true)}
    />
  );
}

function NumberField(props: FieldProps): JSX.Element {
  const nullable = (): boolean => props.resolved.nullable === true;
  const minimum = (): number | undefined =>
    typeof props.resolved.minimum === "number" ? props.resolved.minimum : undefined;
  const maximum = (): number | undefined =>
    typeof props.resolved.maximum === "number" ? props.resolved.maximum : undefined;
  const number = (): number | null => {
    const value = props.value;
    if (typeof value === "number") return value;
    if (typeof value === "bigint") return Number(value);
    return null;
  };
  return (
    <InputNumber
      label={props.label}
      noLabel={props.tableMode}
      aria-label={props.label}
      tableMode={props.tableMode}
      integer={props.resolved.type === "integer"}
      value={number()}
      required={props.required === true && !nullable()}
      readonly={props.readonly}
      min={minimum()}
      max={maximum()}
      validationFunction={(value) => {
        if (value === null) return true;
        const low = minimum();
        const high = maximum();
        return (low === undefined || value >= low) && (high === undefined || value <= high);
      }}
      onValueChange={(value) => props.onChange(value === null ? (nullable() ? null : undefined) : value)}
      onEnter={props.tableMode === true ? () => focusNextField() : undefined}
    />
  );
}

/** The body of a schema form: one field, whose editor the schema and its ui options choose. */
export function SchemaField(props: SchemaFormProps): JSX.Element {
  const depth = (): number => props.depth ?? 0;
  const resolved = createMemo(() =>
    normaliseTypeList(resolveSchema(props.schema, props.root ?? props.schema, depth())),
  );
  const uiRecord = createMemo(() => asRecord(props.ui));
  const value = (): unknown =>
    props.value === undefined && Object.prototype.hasOwnProperty.call(resolved(), "default")
      ? resolved().default
      : props.value;
  const field: FieldProps = mergeProps(props, {
    get root() {
      return props.root ?? props.schema;
    },
    get value() {
      return value();
    },
    get path() {
      return props.path ?? [];
    },
    get depth() {
      return depth();
    },
    get resolved() {
      return resolved();
    },
    get uiRecord() {
      return uiRecord();
    },
  });
  const kind = createMemo(() => editorKind(resolved(), uiRecord(), depth()));
  return (
    <LanguageScope language={uiRecord().language}>
      <Switch>
        <Match when={kind() === "json"}>
          <JsonField {...field} />
        </Match>
        <Match when={kind() === "choice"}>
          <ChoiceField {...field} />
        </Match>
        <Match when={kind() === "const"}>
          <ConstField {...field} />
        </Match>
        <Match when={kind() === "remoteOptions"}>
          <RemoteOptionsField {...field} />
        </Match>
        <Match when={kind() === "enum"}>
          <EnumField {...field} />
        </Match>
        <Match when={kind() === "nullableObject"}>
          <NullableObjectField {...field} />
        </Match>
        <Match when={kind() === "singleEntry"}>
          <SingleEntryField {...field} />
        </Match>
        <Match when={kind() === "arrayTable"}>
          <ArrayTable {...field} />
        </Match>
        <Match when={kind() === "keyedCollection"}>
          <KeyedCollection {...field} />
        </Match>
        <Match when={kind() === "object"}>
          <ObjectFields {...field} />
        </Match>
        <Match when={kind() === "boolean"}>
          <BooleanField {...field} />
        </Match>
        <Match when={kind() === "number"}>
          <NumberField {...field} />
        </Match>
        <Match when={kind() === "text"}>
          <TextField {...field} />
        </Match>
      </Switch>
    </LanguageScope>
  );
}

/** Edits a JSON-like value described by a JSON schema and a parallel tree of ui options. */
export function SchemaForm(props: SchemaFormProps): JSX.Element {
  return (
    <div class={styles.form}>
      <SchemaField {...props} />
    </div>
  );
}
