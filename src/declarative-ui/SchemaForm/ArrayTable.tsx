import { createMemo, For, Index, Show, type JSX } from "solid-js";
import { IconButton } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "../language";
import {
  arrayTableSelection,
  asRecord,
  defaultValueOf,
  fieldLabel,
  requiredNames,
  resolveSchema,
  withoutMember,
  writeJson,
  type Schema,
} from "../model";
import { CollectionHeader } from "./consoleActionsSlot";
import { SchemaField } from "./SchemaForm";
import { inherited, type FieldProps } from "./types";
import styles from "./SchemaForm.module.css";

const SCALARS: ReadonlySet<unknown> = new Set(["string", "number", "integer", "boolean"]);

const cellText = (value: unknown): string =>
  value === null || value === undefined ? "" : typeof value === "string" ? value : (writeJson(value) ?? "");

/** The rows shown: the array, padded with defaults up to `minItems` unless read-only. */
export function arrayRows(
  schema: Schema,
  value: unknown,
  readonly: boolean,
  root: unknown,
  depth: number,
): unknown[] {
  const rows = Array.isArray(value) ? [...(value as unknown[])] : [];
  const minimum = typeof schema.minItems === "number" ? Math.min(schema.minItems, 128) : 0;
  if (!readonly) while (rows.length < minimum) rows.push(defaultValueOf(schema.items, root, depth + 1));
  return rows;
}

/** An array as a table: one column per item property (or one for scalar items), a row per element. */
export function ArrayTable(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const depth = (): number => props.depth ?? 0;
  const readonly = (): boolean => props.readonly === true;
  const itemSchema = createMemo(() => resolveSchema(props.resolved.items, props.root, depth() + 1));
  const scalar = (): boolean => SCALARS.has(itemSchema().type);
  const rows = createMemo(() => arrayRows(props.resolved, props.value, readonly(), props.root, depth()));
  const minimum = (): number => (typeof props.resolved.minItems === "number" ? props.resolved.minItems : 0);
  const maximum = (): number | undefined =>
    typeof props.resolved.maxItems === "number" ? props.resolved.maxItems : undefined;
  const itemLabel = (): string => props.label || messages().item;
  const columns = createMemo(
    (): { key: string | null; title: string; schema: unknown; required: boolean }[] => {
      if (scalar()) return [{ key: null, title: itemLabel(), schema: props.resolved.items, required: true }];
      const required = requiredNames(itemSchema());
      return Object.entries(asRecord(itemSchema().properties)).map(([key, schema]) => ({
        key,
        title: fieldLabel(key, resolveSchema(schema, props.root, depth() + 2)),
        schema,
        required: required.includes(key),
      }));
    },
  );
  const replaceRow = (index: number, row: unknown): void => {
    const next = [...rows()];
    next[index] = row;
    props.onChange(next);
  };
  const removeRow = (index: number): void => props.onChange(rows().filter((_, at) => at !== index));
  const addRow = (): void =>
    props.onChange([...rows(), defaultValueOf(props.resolved.items, props.root, depth() + 1)]);
  const acceptSelection = (items: readonly unknown[]): void => {
    const added = arrayTableSelection(items, rows().length, maximum());
    if (added) props.onChange([...rows(), ...added]);
  };
  const atMaximum = (): boolean => maximum() !== undefined && rows().length >= (maximum() ?? 0);
  return (
    <div class={styles.collection}>
      <CollectionHeader
        label={props.label}
        field={props}
        selectionLimit={maximum() === undefined ? undefined : Math.max(0, (maximum() ?? 0) - rows().length)}
        addDisabled={atMaximum()}
        onAdd={addRow}
        onSelect={acceptSelection}
      />
      <table class={styles.table}>
        <thead>
          <tr>
            <For each={columns()}>{(column) => <th scope="col">{column.title}</th>}</For>
            <Show when={!readonly()}>
              <th class={styles.actions} aria-hidden="true" />
            </Show>
          </tr>
        </thead>
        <tbody>
          <Index each={rows()}>
            {(row, index) => (
              <tr>
                <For each={columns()}>
                  {(column) => {
                    const cell = (): unknown => (column.key === null ? row() : asRecord(row())[column.key]);
                    return (
                      <td>
                        <Show when={!readonly()} fallback={<span>{cellText(cell())}</span>}>
                          <SchemaField
                            schema={column.schema}
                            {...inherited(props)}
                            ui={
                              column.key === null
                                ? props.uiRecord.items
                                : asRecord(props.uiRecord.items)[column.key]
                            }
                            label={`${column.title} ${index + 1}`}
                            required={column.required}
                            value={cell()}
                            onChange={(value) =>
                              replaceRow(
                                index,
                                column.key === null
                                  ? value
                                  : value === undefined
                                    ? withoutMember(asRecord(row()), column.key)
                                    : { ...asRecord(row()), [column.key]: value },
                              )
                            }
                            path={[
                              ...(props.path ?? []),
                              index,
                              ...(column.key === null ? [] : [column.key]),
                            ]}
                            depth={depth() + (column.key === null ? 1 : 2)}
                            tableMode
                          />
                        </Show>
                      </td>
                    );
                  }}
                </For>
                <Show when={!readonly()}>
                  <td class={styles.actions}>
                    <Show when={index >= minimum()}>
                      <IconButton
                        icon="delete"
                        variant="link"
                        color="danger"
                        aria-label={`${messages().remove} ${itemLabel()} ${index + 1}`}
                        title={`${messages().remove} ${itemLabel()} ${index + 1}`}
                        onClick={() => removeRow(index)}
                      />
                    </Show>
                  </td>
                </Show>
              </tr>
            )}
          </Index>
        </tbody>
      </table>
    </div>
  );
}
