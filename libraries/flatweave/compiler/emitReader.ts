import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";
import { isLittle, readScalarSource } from "./emitScalar";
import type { NormalizedParserOptions } from "./types";

const STALE = "throw rt.stale()";

/** Records read as views: structs other than the two special ones, enums, fixed arrays, non-byte slices. */
export function viewClassName(record: Layout): string | null {
  switch (record.kind) {
    case "struct":
      return record.pooledString || record.pooledRoot ? null : `V${record.id}`;
    case "enum":
      return `E${record.id}`;
    case "array":
      return `S${record.id}`;
    case "slice-ref":
      return record.byteSlice ? null : `S${record.id}`;
    default:
      return null;
  }
}

function unpadded(layout: Layout): Layout {
  let inner = layout;
  while (inner.kind === "padded") inner = inner.value;
  return inner;
}

/** Values read straight from the bytes on every access. */
function isInline(layout: Layout): boolean {
  return layout.kind === "scalar" || layout.kind === "unit" || layout.kind === "raw-padding";
}

/** True when every payload of the enum is an inline value, so its view keeps nothing it made. */
export function inlineEnum(record: EnumLayout): boolean {
  return record.variants.every((v) => isInline(unpadded(v.layout)));
}

/** Emits the view classes and value readers of every record, specialised for one layout. */
export class ReaderEmitter {
  readonly #options: NormalizedParserOptions;
  readonly #out = new CodeWriter();

  constructor(options: NormalizedParserOptions) {
    this.#options = options;
  }

  emit(layouts: readonly Layout[]): string {
    this.#out.line("const PooledStr = rt.PooledStr, REBIND = rt.REBIND;");
    for (const record of layouts) {
      if (record.kind === "struct" && !record.pooledString && !record.pooledRoot) this.#structClass(record);
      if (record.kind === "enum") this.#enumClass(record);
      if (record.kind === "array")
        this.#sequenceClass(record, `S${record.id}`, record.element, record.stride);
      if (record.kind === "slice-ref" && !record.byteSlice) {
        this.#sequenceClass(record, `S${record.id}`, record.target as Layout, record.targetStride);
      }
      this.#valueReader(record);
      if (record.kind === "element-ref" || record.kind === "string-ref" || record.kind === "slice-ref") {
        this.#targetOf(record);
      }
    }
    return this.#out.toString();
  }

  /** An expression for the value of `record` at position `p` of context `c` (locals b and dv in scope). */
  valueSource(record: Layout, p: string): string {
    if (record.kind === "scalar")
      return readScalarSource(record, isLittle(record.byteOrder, this.#options), p);
    if (record.kind === "unit" || record.kind === "raw-padding") return "undefined";
    if (record.kind === "padded") return this.valueSource(record.value, p);
    const view = viewClassName(record);
    if (view !== null && record.kind !== "slice-ref") return `new ${view}(c, ${p})`;
    return `r${record.id}(c, ${p})`;
  }

  #valueReader(record: Layout): void {
    const out = this.#out;
    out.block(`function r${record.id}(c, p)`, () => {
      if (record.kind === "struct" && record.pooledString) {
        const [index, len] = record.fields;
        out.line(
          `return rt.pooledAt(c, c.dv.getUint32(p + ${index?.offset ?? 0}, true), c.dv.getUint32(p + ${len?.offset ?? 4}, true));`,
        );
        return;
      }
      if (record.kind === "struct" && record.pooledRoot) {
        const [pool, root] = record.fields as [StructLayout["fields"][0], StructLayout["fields"][0]];
        const poolRef = (pool.layout as StructLayout).fields[0];
        out.line(
          `if (c.pool === null) rt.ensurePool(c, p + ${pool.offset + (poolRef?.offset ?? 0)}, t${poolRef?.layout.id});`,
        );
        out.line(`return r${root.layout.id}(c, p + ${root.offset});`);
        return;
      }
      if (record.kind === "string-ref" || record.kind === "slice-ref" || record.kind === "element-ref") {
        this.#referenceBody(record);
        return;
      }
      out.line("const b = c.bytes, dv = c.dv;");
      out.line(`return ${this.valueSource(record, "p")};`);
    });
  }

  /** `t<id>(c, p)` gives a reference's target position (0 when empty) and, for strings and slices, its count. */
  #targetOf(record: ReferenceLayout): void {
    const out = this.#out;
    const le = isLittle(record.metadataByteOrder, this.#options);
    const [lo, hi] = le ? [0, 4] : [4, 0];
    out.block(`function t${record.id}(c, p)`, () => {
      out.line("const dv = c.dv;");
      out.line(`const w = dv.getUint32(p + ${lo}, ${le}) + dv.getInt32(p + ${hi}, ${le}) * 4294967296;`);
      if (this.#options.chunkFormat === "no-table") {
        out.line("return w === 0 ? 0 : p + w;");
      } else {
        const wide = this.#options.chunkFormat === "table64";
        const little = this.#options.messageEndian === "little";
        out.line(`return w === 0 ? 0 : rt.chunkTarget(c, w, ${record.targetAlignment}, ${wide}, ${little});`);
      }
    });
  }

  #referenceBody(record: ReferenceLayout): void {
    const out = this.#out;
    const le = isLittle(record.metadataByteOrder, this.#options);
    const [lo, hi] = le ? [8, 12] : [12, 8];
    if (this.#options.validation === "checked-lazy") out.line("if (c.deferred !== null) c.deferred(c);");
    out.line(`const t = t${record.id}(c, p);`);
    if (record.kind === "element-ref") {
      out.line("const b = c.bytes, dv = c.dv;");
      out.line(`return ${this.valueSource(record.target as Layout, "t")};`);
      return;
    }
    out.line(`const n = c.dv.getUint32(p + ${lo}, ${le}) + c.dv.getUint32(p + ${hi}, ${le}) * 4294967296;`);
    if (record.kind === "string-ref") out.line("return new rt.Utf8ViewImpl(c, t, n);");
    else if (record.byteSlice) out.line("return c.bytes.subarray(t, t + n);");
    else out.line(`return new S${record.id}(c, t, n);`);
  }

  /** Fields, constructor and rebinding of a view class; the constructor binds without a call of its own. */
  #header(fields: string[], bind: string[]): void {
    const out = this.#out;
    out.line(`#c; #b; #g;${fields.map((f) => ` #${f};`).join("")}`);
    const body = ["this.#c = c; this.#b = b; this.#g = c.generation;", ...bind];
    out.block("constructor(c, b)", () => body.forEach((line) => out.line(line)));
    out.block("[rt.REBIND](c, b)", () => body.forEach((line) => out.line(line)));
    out.line("[rt.POOL]() { return this.#c.pool; }");
  }

  #check(): string {
    return `if (this.#g !== this.#c.generation) ${STALE};`;
  }

  /** Declares the message's byte array and data view when an expression reads them (c in scope). */
  #locals(expression: string): void {
    const names = ["b", "dv"].filter((name) => new RegExp(`(?<![#.\\w])${name}\\b`).test(expression));
    if (names.length > 0)
      this.#out.line(`const ${names.map((n) => `${n} = c.${n === "b" ? "bytes" : n}`).join(", ")};`);
  }

  #structClass(record: StructLayout): void {
    const out = this.#out;
    const cached = record.fields.map((f, i) => ({ f, i, slot: `f${i}`, kind: this.#fieldKind(f.layout) }));
    const slots = cached.filter((x) => x.kind !== "scalar").map((x) => x.slot);
    out.block(`class V${record.id}`, () => {
      // Views are made when a field is first read, so that reading a row's numbers makes no string.
      this.#header(
        slots,
        slots.map((slot) => `this.#${slot} = undefined;`),
      );
      // A value read on every access goes through one small reader per kind of value, so that each getter
      // is small enough for the engine to inline wherever it is used, with the reader after it.
      const readers = new Map<string, string>();
      for (const x of cached) {
        if (x.kind !== "scalar") continue;
        const value = this.valueSource(x.f.layout, "p");
        if (readers.has(value)) continue;
        const name = `#read${readers.size}`;
        readers.set(value, name);
        out.block(`${name}(o)`, () => {
          out.line("const c = this.#c;");
          out.line(`if (this.#g !== c.generation) ${STALE};`);
          out.line("const p = this.#b + o;");
          this.#locals(value);
          out.line(`return ${value};`);
        });
      }
      for (const x of cached) {
        out.block(`get [${JSON.stringify(x.f.name)}]()`, () => {
          if (x.kind === "scalar") {
            out.line(
              `return this.${readers.get(this.valueSource(x.f.layout, "p")) as string}(${x.f.offset});`,
            );
            return;
          }
          out.line("const c = this.#c;");
          out.line(`if (this.#g !== c.generation) ${STALE};`);
          const p = `this.#b + ${x.f.offset}`;
          if (this.#pooledString(x.f.layout)) {
            // Made here rather than through the record's reader: one row reads several.
            const [index, len] = (x.f.layout as StructLayout).fields;
            const at = (k: number): string => `c.dv.getUint32(this.#b + ${x.f.offset + k}, true)`;
            out.line(
              `return this.#${x.slot} ??= new PooledStr(c.pool, ${at(index?.offset ?? 0)}, ${at(len?.offset ?? 4)});`,
            );
          } else {
            const value = this.valueSource(x.f.layout, p);
            this.#locals(value);
            out.line(`return this.#${x.slot} ??= ${value};`);
          }
        });
      }
      if (record.tuple) {
        out.block("get length()", () => out.line(`${this.#check()} return ${record.fields.length};`));
        out.block("*[Symbol.iterator]()", () => {
          for (const f of record.fields) out.line(`yield this[${JSON.stringify(f.name)}];`);
        });
      }
    });
  }

  #pooledString(layout: Layout): boolean {
    return layout.kind === "struct" && layout.pooledString;
  }

  /**
   * How a struct view holds a field: read on every access, or made on first access and kept. An enum whose
   * payloads are all inline values holds nothing worth keeping, so its view is made on each read, as a split
   * integer's pair is: the engine can then often make none at all.
   */
  #fieldKind(layout: Layout): "scalar" | "cached" {
    const inner = unpadded(layout);
    if (isInline(inner) || (inner.kind === "enum" && inlineEnum(inner))) return "scalar";
    return "cached";
  }

  #enumClass(record: EnumLayout): void {
    const out = this.#out;
    const tag = record.tag;
    const tagRead = readScalarSource(
      tag,
      isLittle(tag.byteOrder, this.#options),
      `this.#b + ${record.tagOffset}`,
    );
    const literal = (d: bigint): string => (tag.size >= 8 ? `${d}n` : String(Number(d)));
    // A partially bound enum reads a tag it does not know as the variant "Unknown" holding the raw tag.
    const partial = record.remoteVariants !== undefined;
    out.block(`class E${record.id}`, () => {
      const keeps = !inlineEnum(record);
      this.#header(keeps ? ["v"] : [], keeps ? ["this.#v = undefined;"] : []);
      // The tag is read once by each member, through one small method: every byte of code that a read of
      // the view takes counts against what the engine inlines into its caller.
      out.block("#tag()", () => {
        out.line("const c = this.#c;");
        out.line(`if (this.#g !== c.generation) ${STALE};`);
        this.#locals(tagRead);
        out.line(`return ${tagRead};`);
      });
      out.block("get tag()", () => out.line("return this.#tag();"));
      out.block("get variant()", () => {
        out.line("const tag = this.#tag();");
        out.block("switch (tag)", () => {
          for (const v of record.variants)
            out.line(`case ${literal(v.discriminant)}: return ${JSON.stringify(v.name)};`);
          out.line(partial ? 'default: return "Unknown";' : `default: throw rt.unknownTag(this.#b, tag);`);
        });
      });
      out.block("get value()", () => {
        if (keeps) {
          out.line("let v = this.#v;");
          out.line("if (v !== undefined) { " + this.#check() + " return v; }");
        } else {
          out.line("let v;");
        }
        const payloads = record.variants.map((v) =>
          this.valueSource(v.layout, `this.#b + ${v.payloadOffset}`),
        );
        out.line("const tag = this.#tag(), c = this.#c;");
        this.#locals(payloads.join(" "));
        out.block("switch (tag)", () => {
          record.variants.forEach((v, k) =>
            out.line(`case ${literal(v.discriminant)}: v = ${payloads[k] as string}; break;`),
          );
          out.line(partial ? "default: return tag;" : `default: throw rt.unknownTag(this.#b, tag);`);
        });
        if (keeps) out.line('if (typeof v === "object") this.#v = v;');
        out.line("return v;");
      });
      out.block("snapshot()", () => {
        out.line("const variant = this.variant, value = this.value;");
        out.line(
          "return value === undefined ? Object.freeze({ variant }) : Object.freeze({ variant, value });",
        );
      });
    });
  }

  #sequenceClass(record: Layout, name: string, element: Layout, stride: number): void {
    const out = this.#out;
    const elementView = viewClassName(element);
    const fixed = record.kind === "array" ? record.length : null;
    const read = (p: string): string => this.valueSource(element, p);
    out.block(`class ${name}`, () => {
      out.line("#c; #b; #g; #n;");
      out.block("constructor(c, b, n)", () => out.line(`this[rt.REBIND](c, b, n);`));
      out.line("[rt.POOL]() { return this.#c.pool; }");
      out.block("[rt.REBIND](c, b, n)", () =>
        out.line(`this.#c = c; this.#b = b; this.#g = c.generation; this.#n = ${fixed ?? "n"};`),
      );
      out.block("get length()", () => out.line(`${this.#check()} return this.#n;`));
      // The usual read is tested in one line and refused apart, so that it stays small enough to inline.
      const usual = "this.#g !== c.generation || !((i >>> 0) === i && i < this.#n)";
      out.block("#refuse(i)", () => {
        out.line(this.#check());
        // Past 2^32 - 1 an index may still be good.
        out.line("if (!(Number.isSafeInteger(i) && i >= 0 && i < this.#n)) throw rt.outside(i, this.#n);");
      });
      out.block("get(i)", () => {
        out.line("const c = this.#c;");
        out.line(`if (${usual}) this.#refuse(i);`);
        const value = read(`this.#b + i * ${stride}`);
        this.#locals(value);
        out.line(`return ${value};`);
      });
      out.block("getInto(i, out)", () => {
        if (elementView === null || element.kind === "slice-ref") {
          out.line("return this.get(i);");
          return;
        }
        out.line("const c = this.#c;");
        out.line(`if (${usual}) this.#refuse(i);`);
        out.line(`if (!(out instanceof ${elementView})) throw rt.foreignCursor();`);
        out.line(`out[REBIND](c, this.#b + i * ${stride});`);
        out.line("return out;");
      });
      out.block("*[Symbol.iterator]()", () => {
        out.line("const n = this.#n;");
        out.line("for (let i = 0; i < n; i++) yield this.get(i);");
      });
    });
  }
}
