import type { ConsoleAccess } from "../consoleAccess";
import type { JsonRecord, PathSegment, Schema } from "../model";

/** Defaults that a chosen remote option brings for sibling properties, and those of the option before. */
export interface ChangeExtra {
  readonly values?: JsonRecord;
  readonly previous?: JsonRecord;
}

export interface MachineEntry {
  readonly id: number;
  readonly name: string;
}

export interface ResourceEntry {
  readonly alias: string;
  readonly id: number;
}

export interface SchemaFormProps {
  readonly schema: unknown;
  /** The schema `$ref`s are looked up in; the schema itself when absent. */
  readonly root?: unknown;
  readonly ui?: unknown;
  readonly label?: string;
  readonly required?: boolean;
  readonly value: unknown;
  /** undefined stands for no value. */
  readonly onChange: (value: unknown, extra?: ChangeExtra) => void;
  readonly readonly?: boolean;
  readonly path?: readonly PathSegment[];
  readonly depth?: number;
  readonly tableMode?: boolean;
  readonly consoleAccess?: ConsoleAccess;
  /** The whole value being edited. */
  readonly configuration?: unknown;
  readonly machines?: readonly MachineEntry[];
  readonly resources?: readonly ResourceEntry[];
  readonly onResources?: (resources: ResourceEntry[]) => void;
}

/** What every editor receives: the field's props with the schema already resolved. */
export interface FieldProps extends SchemaFormProps {
  readonly resolved: Schema;
  readonly uiRecord: JsonRecord;
}

/** The props every nested field inherits from its parent unchanged. */
export function inherited(props: SchemaFormProps) {
  return {
    get root() {
      return props.root;
    },
    get consoleAccess() {
      return props.consoleAccess;
    },
    get configuration() {
      return props.configuration;
    },
    get machines() {
      return props.machines;
    },
    get resources() {
      return props.resources;
    },
    get onResources() {
      return props.onResources;
    },
  };
}
