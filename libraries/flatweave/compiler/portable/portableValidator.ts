import type { Layout, ReferenceLayout, StructLayout } from "../../ir/types";
import {
  checkPoolConsumed,
  checkPooledRange,
  claimNoTable,
  decodePool,
  err,
  readCount,
  readOffset,
  sliceSize,
  zeroCheck,
} from "../../runtime/checks";
import { checkChunkRange, resolveChunk } from "../../runtime/tableFormat";
import { findInvalidUtf8 } from "../../runtime/utf8";
import type { RecordValidator } from "../../runtime/validateMessage";
import { enumPadding, structGaps, ValidatorEmitter } from "../emitValidator";
import { isLittle } from "../emitScalar";
import type { NormalizedParserOptions } from "../types";
import { scalarRead } from "./scalarAccess";

type Mode = "deep" | "shallow";

/** The validators of the portable backend: the same checks as the generated ones, composed from closures. */
export function portableValidators(
  layouts: readonly Layout[],
  options: NormalizedParserOptions,
): { deep: (RecordValidator | null)[]; shallow: (RecordValidator | null)[] } {
  const needs = new ValidatorEmitter(options);
  const deep: (RecordValidator | null)[] = [];
  const shallow: (RecordValidator | null)[] = [];
  const canonical = options.strictCanonical;
  const table = options.chunkFormat !== "no-table";
  // Calls go through the tables so recursive records find their validators.
  const call = (mode: Mode, record: Layout): RecordValidator | null =>
    needs.needsCheck(record)
      ? (st, p, d) => ((mode === "deep" ? deep : shallow)[record.id] as RecordValidator)(st, p, d)
      : null;

  const build = (record: Layout, mode: Mode): RecordValidator | null => {
    if (!needs.needsCheck(record)) return null;
    switch (record.kind) {
      case "scalar": {
        if (record.code === "bool") {
          return (st, p) => {
            if ((st.b[p] as number) > 1)
              throw err("INVALID_BOOL", "bool must be encoded as exactly zero or one", p, st.b[p]);
          };
        }
        const read = scalarRead(record, isLittle(record.byteOrder, options));
        return (st, p) => {
          const c = read(st.b, st.dv, p) as number;
          if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            throw err("INVALID_CHAR", "char is not a Unicode scalar value", p, c);
        };
      }
      case "raw-padding":
        return (st, p) => zeroCheck(st.b, p, p + record.length, "padding is not zero");
      case "padded": {
        const value = call(mode, record.value);
        const tail = canonical && record.size > record.value.size;
        return (st, p, d) => {
          value?.(st, p, d);
          if (tail) zeroCheck(st.b, p + record.value.size, p + record.size, "Padded tail is not zero");
        };
      }
      case "array": {
        const element = call(mode, record.element);
        const { length, stride } = record;
        const gap = stride - record.element.size;
        const last = (length - 1) * stride + record.element.size;
        return (st, p, d) => {
          if (element !== null) for (let i = 0; i < length; i++) element(st, p + i * stride, d);
          if (!canonical || length === 0) return;
          if (gap > 0) {
            for (let i = 0; i < length - 1; i++) {
              zeroCheck(
                st.b,
                p + i * stride + record.element.size,
                p + (i + 1) * stride,
                "array stride padding is not zero",
              );
            }
          }
          if (record.size > last)
            zeroCheck(st.b, p + last, p + record.size, "array tail padding is not zero");
        };
      }
      case "struct":
        return structValidator(record, mode);
      case "enum": {
        const read = scalarRead(record.tag, isLittle(record.tag.byteOrder, options));
        const wide = record.tag.size >= 8;
        const byTag = new Map<
          number | bigint,
          { check: RecordValidator | null; offset: number; pads: [number, number][] }
        >();
        for (const v of record.remoteVariants ?? record.variants) {
          byTag.set(wide ? v.discriminant : Number(v.discriminant), {
            check: call(mode, v.layout),
            offset: v.payloadOffset,
            pads: canonical ? enumPadding(record, v.payloadOffset, v.layout.size) : [],
          });
        }
        return (st, p, d) => {
          const tag = read(st.b, st.dv, p + record.tagOffset) as number | bigint;
          const variant = byTag.get(tag);
          if (variant === undefined)
            throw err("UNKNOWN_ENUM_TAG", "enum tag has no declared discriminant", p, tag);
          variant.check?.(st, p + variant.offset, d);
          for (const [from, to] of variant.pads)
            zeroCheck(st.b, p + from, p + to, "enum padding is not zero");
        };
      }
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        return referenceValidator(record, mode);
      default:
        return null;
    }
  };

  const structValidator = (record: StructLayout, mode: Mode): RecordValidator => {
    if (record.pooledString) {
      const [index, len] = record.fields;
      return (st, p) =>
        checkPooledRange(
          st,
          st.dv.getUint32(p + (index?.offset ?? 0), true),
          st.dv.getUint32(p + (len?.offset ?? 4), true),
          p,
        );
    }
    const fields = (record.remoteFields ?? record.fields)
      .map((f) => [call(mode, f.layout), f.offset] as const)
      .filter((x): x is readonly [RecordValidator, number] => x[0] !== null);
    const gaps = canonical ? structGaps(record) : [];
    const consume = record.pooledRoot && mode === "deep";
    return (st, p, d) => {
      for (const [check, offset] of fields) check(st, p + offset, d);
      for (const [from, to, message] of gaps) zeroCheck(st.b, p + from, p + to, message);
      if (consume) checkPoolConsumed(st);
    };
  };

  const referenceValidator = (record: ReferenceLayout, mode: Mode): RecordValidator => {
    const le = isLittle(record.metadataByteOrder, options);
    const isPool = record.pooledRootPool === "bytes";
    const target = record.target;
    const targetCheck = target === null ? null : call(mode, target);
    const { targetStride: stride, targetAlignment: alignment, kind } = record;
    const maxDepth = options.maximumReferenceDepth;
    return (st, p, d) => {
      const w = readOffset(st.dv, p, le);
      let n = 1;
      let z = record.targetSize;
      if (kind === "element-ref") {
        if (canonical && mode === "deep" && readCount(st.dv, p + 8, le) !== 0) {
          throw err("NON_CANONICAL", "element reference reserved word is not canonical", p);
        }
      } else {
        n = readCount(st.dv, p + 8, le);
        z = kind === "string-ref" || stride === 1 ? n : sliceSize(n, stride, p);
      }
      if (z === 0) {
        if (w !== 0) throw err("BAD_CHUNK_INDEX", "empty reference metadata is not zero", p, w);
        if (isPool && mode === "deep") decodePool(st, 0, 0);
        return;
      }
      if (w === 0) throw err("BAD_CHUNK_INDEX", "non-empty reference uses the zero sentinel", p);
      if (mode === "shallow") {
        if (table) checkChunkRange(st, w);
        return;
      }
      if (d >= maxDepth) throw err("OUT_OF_RANGE", "maximum dynamic reference depth exceeded", p, d);
      const t = table ? resolveChunk(st, w, z, alignment, p) : claimNoTable(st, p, w, z, alignment);
      if (isPool) {
        decodePool(st, t, z);
        return;
      }
      if (kind === "string-ref") {
        const bad = findInvalidUtf8(st.b, t, t + z);
        if (bad >= 0) throw err("INVALID_UTF8", "invalid UTF-8", bad);
        return;
      }
      if (targetCheck === null) return;
      if (kind === "element-ref") targetCheck(st, t, d + 1);
      else for (let i = 0; i < n; i++) targetCheck(st, t + i * stride, d + 1);
    };
  };

  for (const record of layouts) {
    deep[record.id] = build(record, "deep");
    if (options.validation === "checked-lazy") shallow[record.id] = build(record, "shallow");
  }
  return { deep, shallow };
}
