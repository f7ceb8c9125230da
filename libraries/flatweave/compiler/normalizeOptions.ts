import { schemaError } from "../errors";
import type { NormalizedParserOptions, ParserOptions } from "./types";

const TABLE32_LIMIT = 2 ** 31 - 1;
const MINIMUM_SOURCE_BUDGET = 16384;

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T, message: string): T {
  if (value === undefined) return fallback;
  if (!allowed.includes(value as T)) throw schemaError(message);
  return value as T;
}

/** Applies defaults and checks every option; the result is frozen. */
export function normalizeOptions(options: ParserOptions): NormalizedParserOptions {
  const revision = options.revision ?? "flatweave-2026-07-15";
  if (typeof revision !== "string" || revision.length === 0) {
    throw schemaError("protocol revision must be negotiated explicitly");
  }
  const messageEndian = oneOf(
    options.messageEndian,
    ["little", "big"],
    "little",
    "messageEndian must be little or big",
  );
  const chunkFormat = oneOf(
    options.chunkFormat,
    ["no-table", "table32", "table64"],
    "no-table",
    "chunkFormat must be no-table, table32, or table64",
  );
  const validation = oneOf(
    options.validation,
    ["checked-deep", "checked-lazy", "unchecked"],
    "checked-deep",
    "validation must be checked-deep, checked-lazy, or unchecked",
  );
  const codegen = options.codegen ?? "function-constructor";
  if (codegen === "aot") throw schemaError("codegen 'aot' requires compileParserAot and an emitted artifact");
  if (codegen !== "function-constructor" && codegen !== "auto" && codegen !== "portable") {
    throw schemaError("codegen must be function-constructor, auto, portable, or aot");
  }
  const producerNativeEndian =
    options.producerNativeEndian === undefined
      ? undefined
      : oneOf(
          options.producerNativeEndian,
          ["little", "big"],
          "little",
          "producerNativeEndian must be little or big",
        );
  const maximumMessageBytes = options.maximumMessageBytes ?? TABLE32_LIMIT;
  if (!Number.isSafeInteger(maximumMessageBytes) || maximumMessageBytes < 0) {
    throw schemaError("maximumMessageBytes must be a non-negative safe integer");
  }
  if (chunkFormat === "table32" && maximumMessageBytes > TABLE32_LIMIT) {
    throw schemaError("Table32 maximumMessageBytes cannot exceed 2^31-1");
  }
  const maximumReferenceDepth = options.maximumReferenceDepth ?? 256;
  if (!Number.isSafeInteger(maximumReferenceDepth) || maximumReferenceDepth < 1) {
    throw schemaError("maximumReferenceDepth must be a positive safe integer");
  }
  const maximumGeneratedSourceBytes = options.maximumGeneratedSourceBytes ?? 1e6;
  if (
    !Number.isSafeInteger(maximumGeneratedSourceBytes) ||
    maximumGeneratedSourceBytes < MINIMUM_SOURCE_BUDGET
  ) {
    throw schemaError("maximumGeneratedSourceBytes must be a safe integer of at least 16384");
  }
  return Object.freeze({
    revision,
    messageEndian,
    chunkFormat,
    validation,
    codegen: codegen === "portable" ? "portable" : "function-constructor",
    producerNativeEndian,
    strictCanonical: options.strictCanonical === true,
    allowNoTableTrailingBytes: options.allowNoTableTrailingBytes === true,
    allowUnstableBuffer: options.allowUnstableBuffer === true,
    maximumMessageBytes,
    maximumReferenceDepth,
    retainGeneratedSource: options.retainGeneratedSource === true,
    maximumGeneratedSourceBytes,
  });
}
