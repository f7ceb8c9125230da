import { describe } from "vitest";
import type { SchemaType } from "../../schema/types";
import { compileParser as compileWith } from "../compileParser";
import type { CompiledParser, ParserOptions, TypeLayoutInput } from "../types";

export type Compile = <TValue = unknown, TInput = unknown>(
  schema: SchemaType,
  options?: ParserOptions,
  typeLayout?: TypeLayoutInput,
) => CompiledParser<TValue, TInput>;

/** Test helper: runs a suite against the generated code and against the portable closures. */
export function onBothBackends(suite: (compileParser: Compile) => void): void {
  describe.each(["function-constructor", "portable"] as const)("%s backend", (codegen) => {
    suite((schema, options = {}, typeLayout) => compileWith(schema, { codegen, ...options }, typeLayout));
  });
}
