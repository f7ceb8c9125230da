import { createMemo, For, Show, type JSX } from "solid-js";
import { Accordion, InputCheckbox } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import {
  asRecord,
  cloneValue,
  defaultValueOf,
  fieldLabel,
  isObject,
  jsonEquals,
  matchesCondition,
  requiredNames,
  resolveSchema,
  withoutMember,
  type Condition,
  type JsonRecord,
  type Schema,
} from "../model";
import { SchemaField } from "./SchemaForm";
import { inherited, type ChangeExtra, type FieldProps } from "./types";
import styles from "./SchemaForm.module.css";

const sameKeys = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((key, index) => key === b[index]);

const FORBIDDEN = new Set(["__proto__", "prototype", "constructor"]);

interface PropertyPlan {
  readonly key: string;
  readonly schema: unknown;
  readonly ui: JsonRecord;
  readonly required: boolean;
  readonly advanced: boolean;
}

const isHidden = (ui: JsonRecord, object: JsonRecord): boolean =>
  ui.hidden === true || (isObject(ui.visibleWhen) && !matchesCondition(ui.visibleWhen as Condition, object));

/** The object edited: defaults overlaid with the value, extra members dropped when not allowed, hidden ones cleared. */
export function currentObject(
  schema: Schema,
  ui: JsonRecord,
  value: unknown,
  root: unknown,
  depth: number,
): JsonRecord {
  const properties = asRecord(schema.properties);
  const object: JsonRecord = { ...asRecord(defaultValueOf(schema, root, depth)) };
  const source = asRecord(value);
  for (const key of Object.keys(source)) {
    if (FORBIDDEN.has(key)) continue;
    if (schema.additionalProperties === false && !Object.prototype.hasOwnProperty.call(properties, key))
      continue;
    object[key] = source[key];
  }
  return clearHidden(schema, ui, object);
}

/** Removes the members whose ui says to clear them while their `visibleWhen` fails. */
export function clearHidden(schema: Schema, ui: JsonRecord, object: JsonRecord): JsonRecord {
  let result = object;
  for (const key of Object.keys(asRecord(schema.properties))) {
    const options = asRecord(ui[key]);
    if (options.clearWhenHidden !== true || !isObject(options.visibleWhen)) continue;
    if (matchesCondition(options.visibleWhen as Condition, object)) continue;
    if (!Object.prototype.hasOwnProperty.call(result, key)) continue;
    result = withoutMember(result, key);
  }
  return result;
}

/** The visible properties in order, each with its section. */
export function propertyPlan(
  schema: Schema,
  ui: JsonRecord,
  object: JsonRecord,
  root: unknown,
  depth: number,
): PropertyPlan[] {
  const required = requiredNames(schema);
  const order = Array.isArray(ui.order) ? (ui.order as unknown[]).map(String) : [];
  const entries = Object.entries(asRecord(schema.properties)).filter(([key]) => !FORBIDDEN.has(key));
  const visible = entries.filter(([key]) => !isHidden(asRecord(ui[key]), object));
  const rank = (key: string): number => {
    const at = order.indexOf(key);
    return at < 0 ? order.length : at;
  };
  const sorted = visible
    .map((entry, position) => ({ entry, position }))
    .sort((a, b) => rank(a.entry[0]) - rank(b.entry[0]) || a.position - b.position)
    .map(({ entry }) => entry);
  return sorted.map(([key, property]) => {
    const options = asRecord(ui[key]);
    const resolved = resolveSchema(property, root, depth + 1);
    const main =
      options.advanced !== true &&
      (options.advanced === false ||
        order.includes(key) ||
        required.includes(key) ||
        Object.prototype.hasOwnProperty.call(resolved, "default") ||
        resolved.type === "object" ||
        resolved.type === "array");
    return { key, schema: property, ui: options, required: required.includes(key), advanced: !main };
  });
}

/** The object after one property changed, with the sibling defaults its remote option brings. */
export function changeProperty(
  schema: Schema,
  ui: JsonRecord,
  object: JsonRecord,
  key: string,
  value: unknown,
  extra: ChangeExtra | undefined,
): JsonRecord {
  const next: JsonRecord = value === undefined ? withoutMember(object, key) : { ...object, [key]: value };
  const properties = asRecord(schema.properties);
  const previous = asRecord(extra?.previous);
  for (const [name, fill] of Object.entries(asRecord(extra?.values))) {
    if (name === key || FORBIDDEN.has(name) || !Object.prototype.hasOwnProperty.call(properties, name))
      continue;
    if (asRecord(properties[name]).readOnly === true) continue;
    const current = next[name];
    const untouched =
      current === null ||
      current === undefined ||
      current === "" ||
      (Object.prototype.hasOwnProperty.call(previous, name) && jsonEquals(current, previous[name]));
    if (untouched) next[name] = cloneValue(fill);
  }
  return clearHidden(schema, ui, next);
}

/** One field per visible property; the advanced ones in a collapsible section. */
export function ObjectFields(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const depth = (): number => props.depth ?? 0;
  const object = createMemo(() =>
    currentObject(props.resolved, props.uiRecord, props.value, props.root, depth()),
  );
  const plan = createMemo(() => propertyPlan(props.resolved, props.uiRecord, object(), props.root, depth()));
  // Fields are kept by key, so that a change of the object does not rebuild its editors.
  const byKey = createMemo(() => new Map(plan().map((property) => [property.key, property])));
  const mainKeys = createMemo(
    () =>
      plan()
        .filter((property) => !property.advanced)
        .map((property) => property.key),
    undefined,
    { equals: sameKeys },
  );
  const advancedKeys = createMemo(
    () =>
      plan()
        .filter((property) => property.advanced)
        .map((property) => property.key),
    undefined,
    { equals: sameKeys },
  );
  const change = (key: string, value: unknown, extra?: ChangeExtra): void =>
    props.onChange(changeProperty(props.resolved, props.uiRecord, object(), key, value, extra));
  const field = (key: string): JSX.Element => {
    const property = (): PropertyPlan | undefined => byKey().get(key);
    const resolved = (): Schema => resolveSchema(property()?.schema, props.root, depth() + 1);
    const wide = (): boolean =>
      resolved().type === "object" || resolved().type === "array" || isObject(resolved().properties);
    return (
      <Show when={property()}>
        <div class={wide() ? styles.wide : undefined}>
          <SchemaField
            schema={property()?.schema}
            {...inherited(props)}
            ui={property()?.ui}
            label={fieldLabel(key, resolved())}
            required={property()?.required}
            value={object()[key]}
            onChange={(value, extra) => change(key, value, extra)}
            readonly={props.readonly}
            path={[...(props.path ?? []), key]}
            depth={depth() + 1}
          />
        </div>
      </Show>
    );
  };
  const advancedTitle = (): string =>
    typeof props.uiRecord.advancedTitle === "string" ? props.uiRecord.advancedTitle : messages().advanced;
  return (
    <fieldset class={styles.object}>
      <Show when={props.label && depth() > 0}>
        <legend class={styles.legend}>{props.label}</legend>
      </Show>
      <div class={styles.fields}>
        <For each={mainKeys()}>{field}</For>
      </div>
      <Show when={advancedKeys().length > 0}>
        <div class={styles.advanced}>
          <Accordion title={advancedTitle()}>
            <div class={styles.fields}>
              <For each={advancedKeys()}>{field}</For>
            </div>
          </Accordion>
        </div>
      </Show>
    </fieldset>
  );
}

/** An object that may be null: a checkbox switches between null and its default, then its fields. */
export function NullableObjectField(props: FieldProps): JSX.Element {
  const inner = (): Schema => {
    const { nullable: _nullable, default: _default, ...rest } = props.resolved;
    void _nullable;
    void _default;
    return rest;
  };
  const present = (): boolean => props.value !== null && props.value !== undefined;
  return (
    <div class={styles.nullable}>
      <InputCheckbox
        label={props.label}
        checked={present()}
        readonly={props.readonly}
        disabled={props.readonly}
        onValueChange={(checked) =>
          props.onChange(
            checked === true ? defaultValueOf(inner(), props.root, (props.depth ?? 0) + 1) : null,
          )
        }
      />
      <Show when={present()}>
        <ObjectFields {...props} resolved={inner()} label={undefined} />
      </Show>
    </div>
  );
}

/** A map edited as its one entry, under its first key or the default key. */
export function SingleEntryField(props: FieldProps): JSX.Element {
  const key = (): string => {
    const first = Object.keys(asRecord(props.value))[0];
    if (first !== undefined) return first;
    return typeof props.uiRecord.defaultKey === "string" ? props.uiRecord.defaultKey : "item";
  };
  const entrySchema = (): unknown => props.resolved.additionalProperties;
  const entry = (): unknown => {
    const record = asRecord(props.value);
    return Object.prototype.hasOwnProperty.call(record, key())
      ? record[key()]
      : defaultValueOf(entrySchema(), props.root, (props.depth ?? 0) + 1);
  };
  return (
    <SchemaField
      schema={isObject(entrySchema()) ? entrySchema() : {}}
      {...inherited(props)}
      ui={props.uiRecord.items}
      label={props.label}
      required={props.required}
      value={entry()}
      onChange={(value) => props.onChange({ [key()]: value === undefined ? {} : value })}
      readonly={props.readonly}
      path={[...(props.path ?? []), key()]}
      depth={(props.depth ?? 0) + 1}
    />
  );
}
