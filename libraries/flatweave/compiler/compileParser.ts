import { schemaError } from "../errors";
import type { SchemaType } from "../schema/types";
import type { CompiledParser, ParserOptions, TypeLayoutInput } from "./types";

/** Lays out the schema, binds it to the peer's blob when given, and specialises a reader and writer. */
export function compileParser<TValue = unknown, TInput = unknown>(
  _schema: SchemaType,
  _options: ParserOptions = {},
  _typeLayout?: TypeLayoutInput,
): CompiledParser<TValue, TInput> {
  throw schemaError("compileParser is not built yet");
}
