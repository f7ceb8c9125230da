import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../../ir/types";
import type { MessageContext } from "../../runtime/context";
import { POOL, readerRuntime, REBIND } from "../../runtime/readerRuntime";
import { Utf8ViewImpl } from "../../runtime/Utf8ViewImpl";
import { isLittle } from "../emitScalar";
import type { NormalizedParserOptions } from "../types";
import { scalarRead } from "./scalarAccess";

type Reader = (c: MessageContext, p: number) => unknown;
type ViewClass = new (c: MessageContext, b: number, n?: number) => object;

const C = Symbol("context");
const B = Symbol("base");
const G = Symbol("generation");
const N = Symbol("count");
const CACHE = Symbol("cache");

interface ViewState {
  [C]: MessageContext;
  [B]: number;
  [G]: number;
  [N]: number;
  /** Values made from the bytes (views, pooled strings), made when first read; none until then. */
  [CACHE]: unknown[] | null;
}

function live(view: ViewState): MessageContext {
  const c = view[C];
  if (view[G] !== c.generation) throw readerRuntime.stale();
  return c;
}

/** The readers of the portable backend: view classes built from closures, with the generated code's behaviour. */
export function portableReaders(layouts: readonly Layout[], root: Layout, options: NormalizedParserOptions) {
  const readers: Reader[] = [];
  const classes: (ViewClass | undefined)[] = [];
  const read =
    (record: Layout): Reader =>
    (c, p) =>
      (readers[record.id] as Reader)(c, p);
  const lazyMode = options.validation === "checked-lazy";
  const wide = options.chunkFormat === "table64";
  const little = options.messageEndian === "little";

  const targetOf = (record: ReferenceLayout): Reader => {
    const le = isLittle(record.metadataByteOrder, options);
    const [lo, hi] = le ? [0, 4] : [4, 0];
    const table = options.chunkFormat !== "no-table";
    return (c, p) => {
      const w = c.dv.getUint32(p + lo, le) + c.dv.getInt32(p + hi, le) * 4294967296;
      if (w === 0) return 0;
      return table ? readerRuntime.chunkTarget(c, w, record.targetAlignment, wide, little) : p + w;
    };
  };
  const targets = new Map<Layout, Reader>();

  const defineClass = (record: Layout, build: (proto: object) => void): ViewClass => {
    // eslint-disable-next-line @typescript-eslint/no-extraneous-class -- members are defined per layout below
    const cls = class PortableView {
      constructor(c: MessageContext, b: number, n?: number) {
        (this as unknown as { [REBIND]: (c: MessageContext, b: number, n?: number) => void })[REBIND](
          c,
          b,
          n,
        );
      }
    };
    const fixed = record.kind === "array" ? record.length : undefined;
    Object.defineProperty(cls.prototype, REBIND, {
      value(this: ViewState, c: MessageContext, b: number, n?: number) {
        this[C] = c;
        this[B] = b;
        this[G] = c.generation;
        this[N] = fixed ?? n ?? 0;
        this[CACHE] = null;
      },
    });
    Object.defineProperty(cls.prototype, POOL, {
      value(this: ViewState) {
        return this[C].pool;
      },
    });
    build(cls.prototype);
    classes[record.id] = cls;
    return cls;
  };

  const getter = (proto: object, name: string | symbol, get: (this: ViewState) => unknown): void => {
    Object.defineProperty(proto, name, { get, configurable: true });
  };
  const method = (
    proto: object,
    name: string | symbol,
    value: (this: ViewState, ...args: never[]) => unknown,
  ): void => {
    Object.defineProperty(proto, name, { value, configurable: true, writable: true });
  };

  const structClass = (record: StructLayout): void => {
    const pooled = record.fields.map((f) => isPooled(f.layout));
    defineClass(record, (proto) => {
      record.fields.forEach((f, i) => {
        const value = valueOf(f.layout);
        const scalar = isInline(f.layout);
        getter(proto, f.name, function () {
          const c = live(this);
          if (pooled[i] === true || !scalar) {
            const cache = (this[CACHE] ??= []);
            if (cache[i] === undefined) cache[i] = value(c, this[B] + f.offset);
            return cache[i];
          }
          return value(c, this[B] + f.offset);
        });
      });
      if (record.tuple) {
        getter(proto, "length", function () {
          live(this);
          return record.fields.length;
        });
        method(proto, Symbol.iterator, function* (this: ViewState) {
          for (const f of record.fields) yield (this as unknown as Record<string, unknown>)[f.name];
        });
      }
    });
  };

  const enumClass = (record: EnumLayout): void => {
    const tagRead = scalarRead(record.tag, isLittle(record.tag.byteOrder, options));
    const wideTag = record.tag.size >= 8;
    const byTag = new Map(
      record.variants.map((v) => [wideTag ? v.discriminant : Number(v.discriminant), v] as const),
    );
    const partial = record.remoteVariants !== undefined;
    const active = (view: ViewState): EnumLayout["variants"][0] | number | bigint => {
      const c = live(view);
      const tag = tagRead(c.bytes, c.dv, view[B] + record.tagOffset) as number | bigint;
      const variant = byTag.get(tag);
      if (variant !== undefined) return variant;
      // A partially bound enum reads a tag it does not know as the variant "Unknown" holding the raw tag.
      if (partial) return tag;
      throw readerRuntime.unknownTag(view[B], tag);
    };
    defineClass(record, (proto) => {
      getter(proto, "tag", function () {
        const c = live(this);
        return tagRead(c.bytes, c.dv, this[B] + record.tagOffset);
      });
      getter(proto, "variant", function () {
        const variant = active(this);
        return typeof variant === "object" ? variant.name : "Unknown";
      });
      getter(proto, "value", function () {
        const variant = active(this);
        if (typeof variant !== "object") return variant;
        const cache = (this[CACHE] ??= []);
        if (cache[0] !== undefined) return cache[0];
        const v = valueOf(variant.layout)(this[C], this[B] + variant.payloadOffset);
        if (typeof v === "object") cache[0] = v;
        return v;
      });
      method(proto, "snapshot", function (this: ViewState) {
        const self = this as unknown as { variant: string; value: unknown };
        const { variant, value } = self;
        return value === undefined ? Object.freeze({ variant }) : Object.freeze({ variant, value });
      });
    });
  };

  const sequenceClass = (record: Layout, element: Layout, stride: number): void => {
    const elementValue = valueOf(element);
    const index = (view: ViewState, i: number): MessageContext => {
      const c = live(view);
      if (!(Number.isSafeInteger(i) && i >= 0 && i < view[N])) throw readerRuntime.outside(i, view[N]);
      return c;
    };
    defineClass(record, (proto) => {
      getter(proto, "length", function () {
        live(this);
        return this[N];
      });
      method(proto, "get", function (this: ViewState, i: number) {
        return elementValue(index(this, i), this[B] + i * stride);
      });
      method(proto, "getInto", function (this: ViewState, i: number, out: unknown) {
        const cls = element.kind === "slice-ref" ? undefined : classes[element.id];
        if (cls === undefined) return (this as unknown as { get(i: number): unknown }).get(i);
        const c = index(this, i);
        if (!(out instanceof cls)) throw readerRuntime.foreignCursor();
        (out as { [REBIND]: (c: MessageContext, b: number) => void })[REBIND](c, this[B] + i * stride);
        return out;
      });
      method(proto, Symbol.iterator, function* (this: ViewState) {
        for (let i = 0; i < this[N]; i++) yield (this as unknown as { get(i: number): unknown }).get(i);
      });
    });
  };

  /** A reader of the value of a record, looking classes up when called so recursive types resolve. */
  function valueOf(record: Layout): Reader {
    if (record.kind === "padded") return valueOf(record.value);
    if (record.kind === "unit" || record.kind === "raw-padding") return () => undefined;
    if (record.kind === "scalar") {
      const r = scalarRead(record, isLittle(record.byteOrder, options));
      return (c, p) => r(c.bytes, c.dv, p);
    }
    if (record.kind === "struct" || record.kind === "enum" || record.kind === "array") {
      if (!(record.kind === "struct" && (record.pooledString || record.pooledRoot))) {
        return (c, p) => new (classes[record.id] as ViewClass)(c, p);
      }
    }
    return read(record);
  }

  function isInline(record: Layout): boolean {
    const inner = record.kind === "padded" ? record.value : record;
    return (
      inner.kind === "scalar" ||
      inner.kind === "unit" ||
      inner.kind === "raw-padding" ||
      (inner.kind === "padded" && isInline(inner))
    );
  }

  function isPooled(record: Layout): boolean {
    const inner = record.kind === "padded" ? record.value : record;
    return inner.kind === "struct" ? inner.pooledString : inner.kind === "padded" ? isPooled(inner) : false;
  }

  for (const record of layouts) {
    if (record.kind === "struct" && !record.pooledString && !record.pooledRoot) structClass(record);
    if (record.kind === "enum") enumClass(record);
    if (record.kind === "array") sequenceClass(record, record.element, record.stride);
    if (record.kind === "slice-ref" && !record.byteSlice)
      sequenceClass(record, record.target as Layout, record.targetStride);
    if (record.kind === "string-ref" || record.kind === "slice-ref" || record.kind === "element-ref") {
      targets.set(record, targetOf(record));
    }
  }

  for (const record of layouts) readers[record.id] = buildReader(record);

  function buildReader(record: Layout): Reader {
    if (record.kind === "struct" && record.pooledString) {
      const [index, len] = record.fields;
      return (c, p) =>
        readerRuntime.pooledAt(
          c,
          c.dv.getUint32(p + (index?.offset ?? 0), true),
          c.dv.getUint32(p + (len?.offset ?? 4), true),
        );
    }
    if (record.kind === "struct" && record.pooledRoot) {
      const [pool, rootField] = record.fields as [StructLayout["fields"][0], StructLayout["fields"][0]];
      const poolRef = (pool.layout as StructLayout).fields[0] as StructLayout["fields"][0];
      const poolTarget = targets.get(poolRef.layout) as Reader;
      const logical = read(rootField.layout);
      return (c, p) => {
        if (c.pool === null)
          readerRuntime.ensurePool(
            c,
            p + pool.offset + poolRef.offset,
            poolTarget as (c: MessageContext, p: number) => number,
          );
        return logical(c, p + rootField.offset);
      };
    }
    if (record.kind === "string-ref" || record.kind === "slice-ref" || record.kind === "element-ref") {
      const target = targets.get(record) as (c: MessageContext, p: number) => number;
      const le = isLittle(record.metadataByteOrder, options);
      const [lo, hi] = le ? [8, 12] : [12, 8];
      const count = (c: MessageContext, p: number): number =>
        c.dv.getUint32(p + lo, le) + c.dv.getUint32(p + hi, le) * 4294967296;
      const element = record.target === null ? null : valueOf(record.target);
      return (c, p) => {
        if (lazyMode && c.deferred !== null) c.deferred(c);
        const t = target(c, p);
        if (record.kind === "element-ref") return (element as Reader)(c, t);
        const n = count(c, p);
        if (record.kind === "string-ref") return new Utf8ViewImpl(c, t, n);
        if (record.byteSlice) return c.bytes.subarray(t, t + n);
        return new (classes[record.id] as ViewClass)(c, t, n);
      };
    }
    return valueOf(record);
  }

  const rootView = root.kind === "slice-ref" ? undefined : classes[root.id];
  return {
    readers,
    classes,
    targets,
    RootView: rootView ?? null,
    readRoot: (c: MessageContext) => (readers[root.id] as Reader)(c, 0),
    valueOf,
  };
}
