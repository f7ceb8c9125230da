import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";
import { foldOffsets, isLittle, readScalarSource } from "./emitScalar";
import type { NormalizedParserOptions } from "./types";

type Mode = "deep" | "shallow";

/** Padding spans of a struct in canonical form: between fields and after the last one. */
export function structGaps(record: StructLayout): [number, number, string][] {
  const gaps: [number, number, string][] = [];
  let end = 0;
  for (const f of [...(record.remoteFields ?? record.fields)].sort((a, b) => a.offset - b.offset)) {
    if (f.offset > end) gaps.push([end, f.offset, "struct padding is not zero"]);
    end = Math.max(end, f.offset + f.layout.size);
  }
  if (record.size > end) gaps.push([end, record.size, "struct tail padding is not zero"]);
  return gaps;
}

/** Bytes of an enum outside its tag and the active payload, which canonical form keeps zero. */
export function enumPadding(
  record: EnumLayout,
  payloadOffset: number,
  payloadSize: number,
): [number, number][] {
  const spans: [number, number][] = [
    [record.tagOffset, record.tagOffset + record.tag.size],
    [payloadOffset, payloadOffset + payloadSize],
  ];
  spans.sort((a, b) => a[0] - b[0]);
  const gaps: [number, number][] = [];
  let end = 0;
  for (const [from, to] of spans) {
    if (from > end) gaps.push([end, from]);
    end = Math.max(end, to);
  }
  if (record.size > end) gaps.push([end, record.size]);
  return gaps;
}

/**
 * Emits one validator function per record that has anything to check. "deep" walks the whole message
 * (references followed, frontier or chunk table kept); "shallow" checks inline values and the emptiness
 * rule of each reference only.
 */
export class ValidatorEmitter {
  readonly #options: NormalizedParserOptions;
  readonly #needs = new Map<Layout, boolean>();
  readonly #out = new CodeWriter();

  constructor(options: NormalizedParserOptions) {
    this.#options = options;
  }

  /** Emits the validators of every record; returns the source. */
  emit(layouts: readonly Layout[]): string {
    for (const mode of this.#modes()) {
      for (const record of layouts) {
        // A pooled string is checked inline where it is met (it is never a root).
        if (this.needsCheck(record) && !(record.kind === "struct" && record.pooledString))
          this.#emitRecord(record, mode);
      }
    }
    return this.#out.toString();
  }

  /** Name of the validator of a record, or null when nothing in it can be wrong. */
  name(record: Layout, mode: Mode): string | null {
    if (!this.#modes().includes(mode)) return null;
    return this.needsCheck(record) ? `${mode === "deep" ? "d" : "s"}${record.id}` : null;
  }

  /** Shallow walks serve only "checked-lazy" parsers. */
  #modes(): Mode[] {
    return this.#options.validation === "checked-lazy" ? ["deep", "shallow"] : ["deep"];
  }

  needsCheck(record: Layout): boolean {
    const known = this.#needs.get(record);
    if (known !== undefined) return known;
    const canonical = this.#options.strictCanonical;
    let needs: boolean;
    switch (record.kind) {
      case "scalar":
        needs = record.code === "bool" || record.code === "char";
        break;
      case "unit":
        needs = false;
        break;
      case "raw-padding":
        needs = canonical && record.length > 0;
        break;
      case "struct":
        needs =
          record.pooledString ||
          (record.remoteFields ?? record.fields).some((f) => this.needsCheck(f.layout)) ||
          (canonical && structGaps(record).length > 0);
        break;
      case "padded":
        needs = this.needsCheck(record.value) || (canonical && record.size > record.value.size);
        break;
      case "array":
        needs = this.needsCheck(record.element) || (canonical && record.length > 0);
        break;
      default:
        needs = true;
    }
    this.#needs.set(record, needs);
    return needs;
  }

  #call(record: Layout, mode: Mode, p: string, depth: string): void {
    if (record.kind === "struct" && record.pooledString) {
      this.#pooledRange(record, p);
      return;
    }
    const name = this.name(record, mode);
    if (name !== null) this.#out.line(`${name}(st, ${p}, ${depth});`);
  }

  /**
   * A pooled string's range, checked in place where it is met (a row holds several): the usual one, next
   * in order and within a pool without pairs, costs two reads and two comparisons.
   */
  #pooledRange(record: StructLayout, p: string): void {
    this.#pooledRun([{ record, p }]);
  }

  /**
   * Pooled strings that follow one another in a record (a row's texts). The usual run, each range starting
   * where the one before ended and the last within a pool without pairs, is tested in one condition; any
   * other is checked range by range, in order, as each would be alone. The test is small enough that the
   * engine inlines a row's whole check into the loop over the rows.
   */
  #pooledRun(run: { record: StructLayout; p: string }[]): void {
    const out = this.#out;
    out.block("", () => {
      const usual: string[] = [];
      const exact: string[] = [];
      run.forEach(({ record, p }, k) => {
        const [index, len] = record.fields;
        out.line(
          foldOffsets(
            `const i${k} = dv.getUint32(${p} + ${index?.offset ?? 0}, true), ` +
              `e${k} = i${k} + dv.getUint32(${p} + ${len?.offset ?? 4}, true);`,
          ),
        );
        usual.push(k === 0 ? "i0 === st.q" : `i${k} === e${k - 1}`);
        exact.push(`rt.checkPooledRange(st, i${k}, e${k} - i${k}, ${p});`);
      });
      const last = `e${run.length - 1}`;
      usual.push(`${last} <= (st.pairs ? -1 : st.poolLength)`);
      out.line(`if (${usual.join(" && ")}) st.q = ${last};`);
      out.block("else", () => exact.forEach((line) => out.line(line)));
    });
  }

  #zero(from: string, to: string, message: string): void {
    this.#out.line(`rt.zeroCheck(st.b, ${from}, ${to}, ${JSON.stringify(message)});`);
  }

  #emitRecord(record: Layout, mode: Mode): void {
    const name = this.name(record, mode) as string;
    this.#out.block(`function ${name}(st, p, depth)`, () => {
      this.#out.line("const b = st.b, dv = st.dv;");
      this.#body(record, mode);
    });
  }

  #body(record: Layout, mode: Mode): void {
    const out = this.#out;
    const canonical = this.#options.strictCanonical;
    switch (record.kind) {
      case "scalar":
        if (record.code === "bool") {
          out.line(
            `if (b[p] > 1) throw rt.err("INVALID_BOOL", "bool must be encoded as exactly zero or one", p, b[p]);`,
          );
        } else {
          out.line(`const c = ${readScalarSource(record, isLittle(record.byteOrder, this.#options), "p")};`);
          out.line(`if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))`);
          out.line(`  throw rt.err("INVALID_CHAR", "char is not a Unicode scalar value", p, c);`);
        }
        return;
      case "raw-padding":
        this.#zero("p", `p + ${record.length}`, "padding is not zero");
        return;
      case "padded":
        this.#call(record.value, mode, "p", "depth");
        if (canonical && record.size > record.value.size) {
          this.#zero(`p + ${record.value.size}`, `p + ${record.size}`, "Padded tail is not zero");
        }
        return;
      case "array":
        if (this.needsCheck(record.element) && record.length > 0) {
          out.block(`for (let i = 0; i < ${record.length}; i++)`, () =>
            this.#call(record.element, mode, `p + i * ${record.stride}`, "depth"),
          );
        }
        if (canonical && record.length > 0) {
          const gap = record.stride - record.element.size;
          if (gap > 0 && record.length > 1) {
            out.block(`for (let i = 0; i < ${record.length - 1}; i++)`, () =>
              this.#zero(
                `p + i * ${record.stride} + ${record.element.size}`,
                `p + (i + 1) * ${record.stride}`,
                "array stride padding is not zero",
              ),
            );
          }
          const last = (record.length - 1) * record.stride + record.element.size;
          if (record.size > last)
            this.#zero(`p + ${last}`, `p + ${record.size}`, "array tail padding is not zero");
        }
        return;
      case "struct":
        this.#struct(record, mode);
        return;
      case "enum":
        this.#enum(record, mode);
        return;
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        this.#reference(record, mode);
        return;
      case "unit":
        return;
    }
  }

  #struct(record: StructLayout, mode: Mode): void {
    const out = this.#out;
    if (record.pooledString) {
      this.#pooledRange(record, "p");
      return;
    }
    let run: { record: StructLayout; p: string }[] = [];
    for (const f of record.remoteFields ?? record.fields) {
      if (f.layout.kind === "struct" && f.layout.pooledString) {
        run.push({ record: f.layout, p: `p + ${f.offset}` });
        continue;
      }
      if (run.length > 0) this.#pooledRun(run);
      run = [];
      this.#call(f.layout, mode, `p + ${f.offset}`, "depth");
    }
    if (run.length > 0) this.#pooledRun(run);
    if (this.#options.strictCanonical) {
      for (const [from, to, message] of structGaps(record)) this.#zero(`p + ${from}`, `p + ${to}`, message);
    }
    if (record.pooledRoot && mode === "deep") out.line("rt.checkPoolConsumed(st);");
  }

  #enum(record: EnumLayout, mode: Mode): void {
    const out = this.#out;
    const tag = record.tag;
    const wide = tag.size >= 8;
    out.line(
      `const tag = ${readScalarSource(tag, isLittle(tag.byteOrder, this.#options), `p + ${record.tagOffset}`)};`,
    );
    out.block("switch (tag)", () => {
      for (const v of record.remoteVariants ?? record.variants) {
        const literal = wide ? `${v.discriminant}n` : String(Number(BigInt.asIntN(64, v.discriminant)));
        out.block(`case ${literal}:`, () => {
          this.#call(v.layout, mode, `p + ${v.payloadOffset}`, "depth");
          if (this.#options.strictCanonical) {
            for (const [from, to] of enumPadding(record, v.payloadOffset, v.layout.size)) {
              this.#zero(`p + ${from}`, `p + ${to}`, "enum padding is not zero");
            }
          }
          out.line("return;");
        });
      }
      out.line("default:");
      out.line(`  throw rt.err("UNKNOWN_ENUM_TAG", "enum tag has no declared discriminant", p, tag);`);
    });
  }

  #reference(record: ReferenceLayout, mode: Mode): void {
    const out = this.#out;
    const le = isLittle(record.metadataByteOrder, this.#options);
    const table = this.#options.chunkFormat !== "no-table";
    const isPool = record.pooledRootPool === "bytes";
    out.line(`const w = rt.readOffset(dv, p, ${le});`);
    if (record.kind === "element-ref") {
      out.line(`const z = ${record.targetSize};`);
      if (this.#options.strictCanonical && mode === "deep") {
        out.line(`if (rt.readCount(dv, p + 8, ${le}) !== 0)`);
        out.line(`  throw rt.err("NON_CANONICAL", "element reference reserved word is not canonical", p);`);
      }
    } else {
      out.line(`const n = rt.readCount(dv, p + 8, ${le});`);
      if (record.kind === "string-ref" || record.targetStride === 1) out.line("const z = n;");
      else out.line(`const z = rt.sliceSize(n, ${record.targetStride}, p);`);
    }
    // An element reference to a sized target is never empty, so only the sentinel rule applies.
    const alwaysSized = record.kind === "element-ref" && record.targetSize > 0;
    if (!alwaysSized) {
      out.block("if (z === 0)", () => {
        out.line(
          `if (w !== 0) throw rt.err("BAD_CHUNK_INDEX", "empty reference metadata is not zero", p, w);`,
        );
        if (isPool && mode === "deep") out.line("rt.decodePool(st, 0, 0);");
        out.line("return;");
      });
    }
    out.line(
      `if (w === 0) throw rt.err("BAD_CHUNK_INDEX", "non-empty reference uses the zero sentinel", p);`,
    );
    if (mode === "shallow") {
      if (table) out.line("rt.checkChunkRange(st, w);");
      return;
    }
    out.line(`if (depth >= ${this.#options.maximumReferenceDepth})`);
    out.line(`  throw rt.err("OUT_OF_RANGE", "maximum dynamic reference depth exceeded", p, depth);`);
    if (table) out.line(`const t = rt.resolveChunk(st, w, z, ${record.targetAlignment}, p);`);
    else out.line(`const t = rt.claimNoTable(st, p, w, z, ${record.targetAlignment});`);
    if (isPool) {
      out.line("rt.decodePool(st, t, z);");
      return;
    }
    if (record.kind === "string-ref") {
      out.line("const bad = rt.findInvalidUtf8(b, t, t + z);");
      out.line(`if (bad >= 0) throw rt.err("INVALID_UTF8", "invalid UTF-8", bad);`);
      return;
    }
    const target = record.target as Layout;
    if (!this.needsCheck(target)) return;
    if (record.kind === "element-ref") {
      this.#call(target, mode, "t", "depth + 1");
      return;
    }
    if (target.kind === "struct" && !target.pooledString && !target.pooledRoot) {
      // A struct's check is written into the loop over the elements (a table's rows), where the engine
      // would not inline a call of it once the row holds a few texts.
      out.line("const inner = depth + 1;");
      out.block(`for (let i = 0; i < n; i++)`, () => {
        out.line(`const p = t + i * ${record.targetStride}, depth = inner;`);
        this.#struct(target, mode);
      });
      return;
    }
    out.block(`for (let i = 0; i < n; i++)`, () =>
      this.#call(target, mode, `t + i * ${record.targetStride}`, "depth + 1"),
    );
  }
}
