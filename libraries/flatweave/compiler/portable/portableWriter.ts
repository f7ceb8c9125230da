import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../../ir/types";
import { err } from "../../runtime/checks";
import { writerRuntime as rt } from "../../runtime/writerRuntime";
import type { WriterState } from "../../runtime/WriterState";
import { PooledReach } from "../PooledReach";
import { isLittle, scalarInputMessage } from "../emitScalar";
import type { NormalizedParserOptions } from "../types";
import { scalarInvalid, scalarWrite } from "./scalarAccess";

type Measure = (v: unknown, ws: WriterState) => void;
type Write = (v: unknown, ws: WriterState, p: number) => void;

const fail = (message: string): never => {
  throw err("INPUT", message);
};

function checkObject(v: unknown, message: string): Record<string, unknown> {
  if (v === null || typeof v !== "object") fail(message);
  return v as Record<string, unknown>;
}

function elementAt(v: unknown, i: number): unknown {
  return Array.isArray(v) || ArrayBuffer.isView(v)
    ? (v as ArrayLike<unknown>)[i]
    : (v as { get(i: number): unknown }).get(i);
}

/** The writer of the portable backend: the generated writer's two passes and pooled plan as closures. */
export function portableWriter(layouts: readonly Layout[], root: Layout, options: NormalizedParserOptions) {
  const plans = new PooledReach();
  const m: Measure[] = [];
  const w: Write[] = [];
  const pl: Measure[] = [];
  const M =
    (r: Layout): Measure =>
    (v, ws) =>
      (m[r.id] as Measure)(v, ws);
  const W =
    (r: Layout): Write =>
    (v, ws, p) =>
      (w[r.id] as Write)(v, ws, p);
  const P =
    (r: Layout): Measure =>
    (v, ws) =>
      (pl[r.id] as Measure)(v, ws);
  const table = options.chunkFormat !== "no-table";

  const variantOf = (record: EnumLayout, v: unknown, unknown: string): EnumLayout["variants"][0] => {
    const value = checkObject(v, "invalid enum value input");
    return record.variants.find((x) => x.name === value.variant) ?? fail(unknown);
  };
  const fixedLength = (v: unknown, length: number): void => {
    if (rt.seqLength(v, "invalid fixed array value input") !== length)
      fail("invalid fixed array length input");
  };
  const claimWrite = (record: ReferenceLayout, ws: WriterState, p: number, size: number): number => {
    const t = rt.writeClaim(ws, record.targetAlignment, size);
    rt.putWord(ws.ov, p, table ? ws.next - 1 : t - p, isLittle(record.metadataByteOrder, options), true);
    return t;
  };

  for (const record of layouts) {
    switch (record.kind) {
      case "scalar": {
        const invalid = scalarInvalid(record);
        const message = scalarInputMessage(record);
        const put = scalarWrite(record, isLittle(record.byteOrder, options));
        m[record.id] = (v) => void (invalid(v) && fail(message));
        w[record.id] = (v, ws, p) => {
          if (invalid(v)) fail(message);
          put(ws.o, ws.ov, p, v);
        };
        break;
      }
      case "padded":
        m[record.id] = M(record.value);
        w[record.id] = W(record.value);
        pl[record.id] = P(record.value);
        break;
      case "struct":
        structPasses(record);
        break;
      case "enum": {
        const tagPut = scalarWrite(record.tag, isLittle(record.tag.byteOrder, options));
        const wide = record.tag.size >= 8;
        m[record.id] = (v, ws) =>
          M(variantOf(record, v, "invalid enum variant input").layout)((v as { value?: unknown }).value, ws);
        w[record.id] = (v, ws, p) => {
          const variant = variantOf(record, v, "invalid enum variant changed after measurement input");
          tagPut(
            ws.o,
            ws.ov,
            p + record.tagOffset,
            wide ? variant.discriminant : Number(variant.discriminant),
          );
          W(variant.layout)((v as { value?: unknown }).value, ws, p + variant.payloadOffset);
        };
        pl[record.id] = (v, ws) => {
          const variant = variantOf(record, v, "invalid enum variant input");
          if (plans.contains(variant.layout)) P(variant.layout)((v as { value?: unknown }).value, ws);
        };
        break;
      }
      case "array": {
        const { length, stride, element } = record;
        m[record.id] = (v, ws) => {
          fixedLength(v, length);
          for (let i = 0; i < length; i++) M(element)(elementAt(v, i), ws);
        };
        w[record.id] = (v, ws, p) => {
          fixedLength(v, length);
          for (let i = 0; i < length; i++) W(element)(elementAt(v, i), ws, p + i * stride);
        };
        pl[record.id] = (v, ws) => {
          fixedLength(v, length);
          for (let i = 0; i < length; i++) P(element)(elementAt(v, i), ws);
        };
        break;
      }
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        referencePasses(record);
        break;
      default:
        m[record.id] = () => undefined;
        w[record.id] = () => undefined;
    }
  }

  function structPasses(record: StructLayout): void {
    if (record.pooledString) {
      const [index, len] = record.fields;
      m[record.id] = (v, ws) => rt.planMeasure(ws, v);
      w[record.id] = (v, ws, p) => rt.planWrite(ws, v, p + (index?.offset ?? 0), p + (len?.offset ?? 4));
      pl[record.id] = (v, ws) => rt.planAdd(ws, v);
      return;
    }
    if (record.pooledRoot) {
      const [pool, rootField] = record.fields as [StructLayout["fields"][0], StructLayout["fields"][0]];
      const poolRef = (pool.layout as StructLayout).fields[0] as StructLayout["fields"][0];
      const rootRef = rootField.layout;
      m[record.id] = (v, ws) => {
        rt.planBegin(ws);
        if (plans.contains(rootRef)) P(rootRef)(v, ws);
        const poolLength = rt.planFinish(ws);
        if (poolLength > 0) {
          ws.cursor = rt.claimSize(ws.cursor, 1, poolLength, "pooled string allocation");
          ws.chunks++;
        }
        M(rootRef)(v, ws);
        rt.planEndMeasure(ws);
      };
      w[record.id] = (v, ws, p) => {
        const at = p + pool.offset + poolRef.offset;
        const n = rt.planPoolLength(ws);
        rt.putWord(ws.ov, at + 8, n, true, false);
        if (n > 0) rt.planWritePool(ws, claimWrite(poolRef.layout as ReferenceLayout, ws, at, n));
        W(rootRef)(v, ws, p + rootField.offset);
        rt.planEndWrite(ws);
      };
      return;
    }
    m[record.id] = (v, ws) => {
      const o = checkObject(v, "invalid struct value input");
      for (const f of record.fields) M(f.layout)(o[f.name], ws);
    };
    w[record.id] = (v, ws, p) => {
      const o = checkObject(v, "invalid struct value input");
      for (const f of record.fields) W(f.layout)(o[f.name], ws, p + f.offset);
    };
    pl[record.id] = (v, ws) => {
      const o = checkObject(v, "invalid struct value input");
      for (const f of record.fields) if (plans.contains(f.layout)) P(f.layout)(o[f.name], ws);
    };
  }

  function referencePasses(record: ReferenceLayout): void {
    const le = isLittle(record.metadataByteOrder, options);
    const target = record.target as Layout;
    if (record.kind === "string-ref") {
      m[record.id] = (v, ws) => {
        const n = rt.textLength(v, ws);
        if (n > 0) {
          ws.cursor = rt.claimSize(ws.cursor, 1, n, "string allocation");
          ws.chunks++;
        }
      };
      w[record.id] = (v, ws, p) => {
        const n = rt.nextTextLength(ws);
        rt.putWord(ws.ov, p + 8, n, le, false);
        if (n > 0) rt.writeText(ws, v, claimWrite(record, ws, p, n), n);
      };
      return;
    }
    if (record.kind === "element-ref") {
      m[record.id] = (v, ws) => {
        if (record.targetSize > 0) {
          ws.cursor = rt.claimSize(
            ws.cursor,
            record.targetAlignment,
            record.targetSize,
            "element allocation",
          );
          ws.chunks++;
        }
        M(target)(v, ws);
      };
      w[record.id] = (v, ws, p) =>
        W(target)(v, ws, record.targetSize === 0 ? 0 : claimWrite(record, ws, p, record.targetSize));
      pl[record.id] = P(target);
      return;
    }
    const stride = record.targetStride;
    m[record.id] = (v, ws) => {
      const n = rt.seqLength(v, "invalid slice value input");
      const z = rt.checkedProduct(n, stride, "slice allocation");
      if (z > 0) {
        ws.cursor = rt.claimSize(ws.cursor, record.targetAlignment, z, "slice allocation");
        ws.chunks++;
      }
      if (record.byteSlice && v instanceof Uint8Array) return;
      for (let i = 0; i < n; i++) M(target)(elementAt(v, i), ws);
    };
    w[record.id] = (v, ws, p) => {
      const n = rt.seqLength(v, "invalid slice value input");
      rt.putWord(ws.ov, p + 8, n, le, false);
      const z = n * stride;
      if (z === 0) return;
      const t = claimWrite(record, ws, p, z);
      if (record.byteSlice && v instanceof Uint8Array) return void ws.o.set(v, t);
      for (let i = 0; i < n; i++) W(target)(elementAt(v, i), ws, t + i * stride);
    };
    pl[record.id] = (v, ws) => {
      const n = rt.seqLength(v, "invalid slice value input");
      for (let i = 0; i < n; i++) P(target)(elementAt(v, i), ws);
    };
  }

  return { measureRoot: M(root), writeRoot: W(root) };
}
