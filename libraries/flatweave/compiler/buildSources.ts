import { schemaError } from "../errors";
import type { Layout, LayoutRegistry } from "../ir/types";
import { ReaderEmitter } from "./emitReader";
import { emitRoot } from "./emitRoot";
import { ValidatorEmitter } from "./emitValidator";
import { WriterEmitter } from "./emitWriter";
import type { NormalizedParserOptions } from "./types";

/** A pooled string is only meaningful inside the logical root of a pooled root. */
export function checkPooledPlacement(root: Layout): void {
  const seen = new Set<string>();
  const walk = (record: Layout, inPool: boolean): void => {
    const key = `${record.id}:${inPool}`;
    if (seen.has(key)) return;
    seen.add(key);
    switch (record.kind) {
      case "struct":
        if (record.pooledString && !inPool) {
          throw schemaError("PooledStr is valid only inside the logical root of a pooled root");
        }
        for (const f of record.fields) walk(f.layout, inPool || record.pooledRoot);
        return;
      case "enum":
        record.variants.forEach((v) => walk(v.layout, inPool));
        return;
      case "padded":
        walk(record.value, inPool);
        return;
      case "array":
        walk(record.element, inPool);
        return;
      case "element-ref":
      case "slice-ref":
        if (record.target !== null) walk(record.target, inPool);
        return;
      default:
        return;
    }
  };
  walk(root, false);
}

/** The reader's source: validators, view classes, value readers, root reader and scan. */
export function buildReaderSource(registry: LayoutRegistry, options: NormalizedParserOptions): string {
  const validator = new ValidatorEmitter(options);
  const reader = new ReaderEmitter(options);
  return [
    '"use strict";',
    validator.emit(registry.layouts),
    reader.emit(registry.layouts),
    emitRoot(registry, reader, validator),
  ].join("\n");
}

/** The writer's source: the measuring, writing and pooled-plan routines of every record. */
export function buildWriterSource(registry: LayoutRegistry, options: NormalizedParserOptions): string {
  const writer = new WriterEmitter(options);
  const root = registry.root.id;
  return [
    '"use strict";',
    writer.emit(registry.layouts),
    `return { measureRoot: m${root}, writeRoot: w${root} };`,
  ].join("\n");
}

/** Refuses generated source text over the budget; compileParser checks this before it returns. */
export function checkSourceBudget(
  source: string,
  what: "reader" | "writer",
  options: NormalizedParserOptions,
): void {
  if (source.length > options.maximumGeneratedSourceBytes) {
    throw schemaError(
      `generated ${what} exceeds maximumGeneratedSourceBytes; use AOT/portable or raise the explicit budget`,
    );
  }
}

/** Compiles generated source text (within its budget) at run time. */
export function instantiate<T>(source: string, debugName: string, rt: object): T {
  // Run-time compilation is the point: every offset and size is a constant of the specialised code.
  const factory = new Function("rt", `${source}\n//# sourceURL=${debugName}`) as (rt: object) => T;
  return factory(rt);
}
