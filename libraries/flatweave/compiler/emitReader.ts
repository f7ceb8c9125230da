import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";
import { foldOffsets, isLittle, readScalarSource } from "./emitScalar";
import type { NormalizedParserOptions } from "./types";

const STALE = "throw stale()";

/** A class member's name: a string literal (so that the engine's traces name the getter), computed where a literal is not allowed. */
function memberName(name: string): string {
  return name === "constructor" ? `[${JSON.stringify(name)}]` : JSON.stringify(name);
}

/** True when a generated expression reads the local `name` ("b" or "dv"). */
function reads(expression: string, name: string): boolean {
  return new RegExp(`(?<![#.\\w])${name}\\b`).test(expression);
}

/**
 * True when an expression reads the message through its data view alone: a retired context's data view
 * refuses every read, so the expression needs no check before it.
 */
function checksItself(expression: string): boolean {
  return reads(expression, "dv") && !reads(expression, "b");
}

/**
 * A 64-bit metadata word from its low word's read and its high word `high`. Positions and counts are small
 * integers, which the engine keeps untagged only while no step gives a fraction-capable number: the high
 * word's product is one even when it is zero, and every position computed from it, and every view field
 * that held one, would then be a boxed number.
 */
function wordOf(low: string, high: string): string {
  return `${high} === 0 ? ${low} : ${low} + ${high} * 4294967296`;
}

/** Parts of the never-taken padding that keeps a pooled string getter over the engine's inlining limit. */
const PADDING_PARTS = 56;

/**
 * A rebound view keeps its text views in a holder it makes anew after this many rebindings, so that the
 * holder dies young: a view kept long is moved to the engine's old generation, and each new text view
 * stored in it would be recorded for the collector, one record for each text of each row. A holder costs
 * one record and one object for that many rows.
 */
const HOLDER_REBINDS = 1023;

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
    // Bindings the views read are declared with var and classes are assigned to vars: the engine checks a
    // let, const or class binding for its temporal dead zone at every read from a method, in code that
    // counts against what it inlines.
    this.#out.line("var PooledStr = rt.PooledStr, REBIND = rt.REBIND, POOL = rt.POOL;");
    this.#out.line("var stale = rt.stale;");
    this.#out.line("var unknownTag = rt.unknownTag, foreignCursor = rt.foreignCursor;");
    // Where an enum view keeps its message, its position and the payload view it made.
    this.#out.line('var C = Symbol("context"), B = Symbol("base"), V = Symbol("value");');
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
      return foldOffsets(readScalarSource(record, isLittle(record.byteOrder, this.#options), p));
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
      out.line(`const h = dv.getInt32(p + ${hi}, ${le});`);
      out.line(`const w = ${wordOf(`dv.getUint32(p + ${lo}, ${le})`, "h")};`);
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
    out.line(`const h = c.dv.getUint32(p + ${hi}, ${le});`);
    out.line(`const n = ${wordOf(`c.dv.getUint32(p + ${lo}, ${le})`, "h")};`);
    if (record.kind === "string-ref") out.line("return new rt.Utf8ViewImpl(c, t, n);");
    else if (record.byteSlice) out.line("return c.bytes.subarray(t, t + n);");
    else out.line(`return new S${record.id}(c, t, n);`);
  }

  /**
   * Fields, constructor and rebinding of a view class; the constructor binds without a call of its own.
   * `kept` are fields that rebinding leaves as they are: what they hold knows where it was made. They are
   * read and set on the view's holder `#k`, the view itself until it is first rebound, then a view of its
   * class made young now and then (see `HOLDER_REBINDS`).
   */
  #header(name: string, fields: string[], kept: string[]): void {
    const out = this.#out;
    const holder = kept.length > 0 ? " #k; #left;" : "";
    out.line(`#c; #b;${holder}${[...fields, ...kept].map((f) => ` #${f};`).join("")}`);
    const body = ["this.#c = c; this.#b = b;", ...fields.map((f) => `this.#${f} = undefined;`)];
    out.block("constructor(c, b)", () => {
      body.forEach((line) => out.line(line));
      if (kept.length > 0) out.line("this.#k = this; this.#left = 0;");
    });
    out.block("[REBIND](c, b)", () => {
      body.forEach((line) => out.line(line));
      if (kept.length > 0)
        out.line(`if (--this.#left < 0) { this.#left = ${HOLDER_REBINDS}; this.#k = new ${name}(c, b); }`);
    });
    out.line("[POOL]() { return this.#c.pool; }");
  }

  /** Declares the message's byte array and data view when an expression reads them (c in scope). */
  #locals(expression: string): void {
    const names = ["b", "dv"].filter((name) => reads(expression, name));
    if (names.length > 0)
      this.#out.line(`const ${names.map((n) => `${n} = c.${n === "b" ? "bytes" : n}`).join(", ")};`);
  }

  /**
   * The getters of a struct view. Every byte of code a getter takes counts against what the engine inlines
   * into the loop that reads it, so a getter reads in place, leaving the check of its message to the data
   * view when it reads through that alone (else one flag); a pooled string is one call that the engine does
   * not inline, which leaves that budget to the row's other fields. The pooled string views are fields of the
   * view (of its holder, once rebound), so that a view is one object however many texts its row has.
   */
  #structClass(record: StructLayout): void {
    const out = this.#out;
    const cached = record.fields.map((f, i) => ({ f, i, slot: `f${i}`, kind: this.#fieldKind(f.layout) }));
    // Pooled strings in the usual record shape stay in their slots when the view is rebound, and their
    // getters tell a view made for the record from one of another record; the other views are dropped.
    const pooled = cached.filter((x) => this.#plainPooled(x.f.layout));
    const slots = cached.filter((x) => x.kind !== "scalar" && !pooled.includes(x)).map((x) => x.slot);
    out.block(
      `var V${record.id} = class V${record.id}`,
      () => {
        // Views are made when a field is first read, so that reading a row's numbers makes no string.
        this.#header(
          `V${record.id}`,
          slots,
          pooled.map((x) => x.slot),
        );
        for (const x of cached) {
          out.block(`get ${memberName(x.f.name)}()`, () => {
            const p = `this.#b + ${x.f.offset}`;
            if (pooled.includes(x)) {
              this.#pooledGetter(x);
              return;
            }
            if (x.kind === "scalar") {
              const value = this.valueSource(x.f.layout, p);
              if (checksItself(value)) {
                out.line("const dv = this.#c.dv;");
                out.line(`return ${value};`);
                return;
              }
            }
            out.line("const c = this.#c;");
            out.line(`if (!c.live) ${STALE};`);
            if (x.kind === "scalar") {
              const value = this.valueSource(x.f.layout, p);
              this.#locals(value);
              out.line(`return ${value};`);
              return;
            }
            if (this.#pooledString(x.f.layout)) {
              const [index, len] = (x.f.layout as StructLayout).fields;
              const at = (k: number): string => `c.dv.getUint32(${p} + ${k}, true)`;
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
          out.block("get length()", () =>
            out.line(`if (!this.#c.live) ${STALE}; return ${record.fields.length};`),
          );
          out.block("*[Symbol.iterator]()", () => {
            for (const f of record.fields) out.line(`yield this[${JSON.stringify(f.name)}];`);
          });
        }
      },
      "};",
    );
  }

  /**
   * The getter of one of the class's pooled string fields: the view's view of it, the one kept in its
   * holder's slot when that was made for this record of this message, else a new one. Each field has its
   * own, which sees only its own class's views, so what it reads stays of one shape. The engine must not
   * inline it: a loop that reads a row's fields has a budget of inlined code, better spent on the number
   * fields (whose values the engine then never allocates) than on a copy of this per text, which makes a
   * text whether inlined or not. So it carries a block that never runs, there for its size alone, to stay
   * above the engine's limit of 460 bytes of bytecode for what it inlines. The loop then calls the getter
   * itself: a small getter that called a reader kept out of line cost the loop a lookup of the reader and a
   * call more per text.
   */
  #pooledGetter(x: { f: StructLayout["fields"][0]; slot: string }): void {
    const out = this.#out;
    out.line("const c = this.#c;");
    out.line(`if (!c.live) ${STALE};`);
    out.line(`const p = this.#b + ${x.f.offset}, pool = c.pool, k = this.#k, kept = k.#${x.slot};`);
    out.line("if (kept !== undefined && kept.at === p && kept.pool === pool) return kept;");
    // Never taken (positions count from 0): it is there for its size, each part a few bytes of bytecode.
    out.line(`if (p < 0) c.length += \`${"${p}".repeat(PADDING_PARTS)}\`.length;`);
    out.line(
      `return (k.#${x.slot} = new PooledStr(pool, c.dv.getUint32(p, true), c.dv.getUint32(p + 4, true), p));`,
    );
  }

  /** A pooled string whose index and length are the two words of its record, as the schema lays them out. */
  #plainPooled(layout: Layout): boolean {
    if (!this.#pooledString(layout)) return false;
    const [index, len] = (layout as StructLayout).fields;
    return index?.offset === 0 && len?.offset === 4;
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

  /**
   * An enum view keeps its message and position under symbols set by its constructor alone, so that the
   * constructor needs no initializer of its own: one whose payloads are all inline values is made at each
   * read. Each member reads the tag itself.
   */
  #enumClass(record: EnumLayout): void {
    const out = this.#out;
    const tag = record.tag;
    const at = foldOffsets(`p + ${record.tagOffset}`);
    // A one-byte tag is read through the data view too, which refuses for a retired context.
    const tagRead =
      tag.code === "u8"
        ? `dv.getUint8(${at})`
        : foldOffsets(readScalarSource(tag, isLittle(tag.byteOrder, this.#options), at));
    const tagChecks = checksItself(tagRead);
    const literal = (d: bigint): string => (tag.size >= 8 ? `${d}n` : String(Number(d)));
    // A partially bound enum reads a tag it does not know as the variant "Unknown" holding the raw tag.
    const partial = record.remoteVariants !== undefined;
    const keeps = !inlineEnum(record);
    /**
     * The context and the view's position p, the context checked unless the tag's read checks it; the
     * locals `also` reads besides the tag.
     */
    const begin = (also = ""): void => {
      out.line("const c = this[C], p = this[B];");
      if (!tagChecks) out.line(`if (!c.live) ${STALE};`);
      this.#locals(`${tagRead} ${also}`);
    };
    out.block(
      `var E${record.id} = class E${record.id}`,
      () => {
        const bind = `this[C] = c; this[B] = b;${keeps ? " this[V] = undefined;" : ""}`;
        out.block("constructor(c, b)", () => out.line(bind));
        out.block("[REBIND](c, b)", () => out.line(bind));
        out.line("[POOL]() { return this[C].pool; }");
        out.block("get tag()", () => {
          begin();
          out.line(`return ${tagRead};`);
        });
        out.block("get variant()", () => {
          begin();
          out.line(`const tag = ${tagRead};`);
          out.block("switch (tag)", () => {
            for (const v of record.variants)
              out.line(`case ${literal(v.discriminant)}: return ${JSON.stringify(v.name)};`);
            out.line(partial ? 'default: return "Unknown";' : "default: throw unknownTag(p, tag);");
          });
        });
        out.block("get value()", () => {
          if (keeps) {
            out.line("let v = this[V];");
            out.line(`if (v !== undefined) { if (!this[C].live) ${STALE}; return v; }`);
          }
          const payloads = record.variants.map((v) => this.valueSource(v.layout, `p + ${v.payloadOffset}`));
          begin(payloads.join(" "));
          out.line(`const tag = ${tagRead};`);
          out.block("switch (tag)", () => {
            record.variants.forEach((v, k) => {
              const payload = payloads[k] as string;
              out.line(
                keeps
                  ? `case ${literal(v.discriminant)}: v = ${payload}; break;`
                  : `case ${literal(v.discriminant)}: return ${payload};`,
              );
            });
            out.line(partial ? "default: return tag;" : "default: throw unknownTag(p, tag);");
          });
          if (keeps) {
            out.line('if (typeof v === "object") this[V] = v;');
            out.line("return v;");
          }
        });
        out.block("snapshot()", () => {
          out.line("const variant = this.variant, value = this.value;");
          out.line(
            "return value === undefined ? Object.freeze({ variant }) : Object.freeze({ variant, value });",
          );
        });
      },
      "};",
    );
  }

  #sequenceClass(record: Layout, name: string, element: Layout, stride: number): void {
    const out = this.#out;
    const elementView = viewClassName(element);
    const fixed = record.kind === "array" ? record.length : null;
    const read = (p: string): string => this.valueSource(element, p);
    out.block(
      `var ${name} = class ${name}`,
      () => {
        out.line("#c; #b; #n;");
        const bind = `this.#c = c; this.#b = b; this.#n = ${fixed ?? "n"};`;
        out.block("constructor(c, b, n)", () => out.line(bind));
        out.line("[POOL]() { return this.#c.pool; }");
        out.block("[REBIND](c, b, n)", () => out.line(bind));
        out.block("get length()", () => out.line(`if (!this.#c.live) ${STALE}; return this.#n;`));
        // The usual read is tested in one line and refused apart, so that it stays small enough to inline.
        const usual = "!c.live || !((i >>> 0) === i && i < this.#n)";
        out.block("#refuse(i)", () => {
          out.line(`if (!this.#c.live) ${STALE};`);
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
          out.line(`if (!(out instanceof ${elementView})) throw foreignCursor();`);
          out.line(`out[REBIND](c, this.#b + i * ${stride});`);
          out.line("return out;");
        });
        out.block("*[Symbol.iterator]()", () => {
          out.line("const n = this.#n;");
          out.line("for (let i = 0; i < n; i++) yield this.get(i);");
        });
      },
      "};",
    );
  }
}
