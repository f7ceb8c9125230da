import type { EnumLayout, Layout, ReferenceLayout, StructLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";
import { invalidScalarSource, isLittle, scalarInputMessage, writeScalarSource } from "./emitScalar";
import type { NormalizedParserOptions } from "./types";

/**
 * Emits the two writer passes per record: `m<id>(v, ws)` checks a value and claims its blocks,
 * `w<id>(v, ws, p)` writes it at p; `p<id>(v, ws)` collects the pooled-string plan of a pooled root.
 */
export class WriterEmitter {
  readonly #options: NormalizedParserOptions;
  readonly #out = new CodeWriter();
  readonly #pooled = new Map<Layout, boolean>();

  constructor(options: NormalizedParserOptions) {
    this.#options = options;
  }

  emit(layouts: readonly Layout[]): string {
    for (const record of layouts) {
      this.#function(`m${record.id}(v, ws)`, () => this.#measure(record));
      this.#function(`w${record.id}(v, ws, p)`, () => this.#write(record));
      if (this.containsPooled(record)) this.#function(`p${record.id}(v, ws)`, () => this.#plan(record));
    }
    return this.#out.toString();
  }

  /** True when a pooled string can be met inside the record (the plan walk visits it). */
  containsPooled(record: Layout): boolean {
    const known = this.#pooled.get(record);
    if (known !== undefined) return known;
    this.#pooled.set(record, false);
    let found: boolean;
    switch (record.kind) {
      case "struct":
        found =
          record.pooledString ||
          (!record.pooledRoot && record.fields.some((f) => this.containsPooled(f.layout)));
        break;
      case "enum":
        found = record.variants.some((v) => this.containsPooled(v.layout));
        break;
      case "padded":
        found = this.containsPooled(record.value);
        break;
      case "array":
        found = this.containsPooled(record.element);
        break;
      case "element-ref":
      case "slice-ref":
        found = record.target !== null && this.containsPooled(record.target);
        break;
      default:
        found = false;
    }
    this.#pooled.set(record, found);
    return found;
  }

  #function(head: string, body: () => void): void {
    this.#out.block(`function ${head}`, body);
  }

  #line(text: string): void {
    this.#out.line(text);
  }

  #fail(message: string): string {
    return `throw rt.err("INPUT", ${JSON.stringify(message)});`;
  }

  #measure(record: Layout): void {
    switch (record.kind) {
      case "scalar":
        this.#line(`if (${invalidScalarSource(record, "v")}) ${this.#fail(scalarInputMessage(record))}`);
        return;
      case "padded":
        this.#line(`m${record.value.id}(v, ws);`);
        return;
      case "struct":
        if (record.pooledString) this.#line("rt.planMeasure(ws, v);");
        else if (record.pooledRoot) this.#pooledRootMeasure(record);
        else {
          this.#structCheck();
          for (const f of record.fields) this.#line(`m${f.layout.id}(v[${JSON.stringify(f.name)}], ws);`);
        }
        return;
      case "enum":
        this.#enumSwitch(
          record,
          (v) => this.#line(`m${v.layout.id}(v.value, ws);`),
          "invalid enum variant input",
        );
        return;
      case "array":
        this.#fixedArray(record.length, "invalid fixed array", (e) =>
          this.#line(`m${record.element.id}(${e}, ws);`),
        );
        return;
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        this.#referenceMeasure(record);
        return;
      default:
        return;
    }
  }

  #structCheck(): void {
    this.#line(`if (v === null || typeof v !== "object") ${this.#fail("invalid struct value input")}`);
  }

  #enumSwitch(record: EnumLayout, each: (v: EnumLayout["variants"][0]) => void, unknown: string): void {
    this.#line(`if (v === null || typeof v !== "object") ${this.#fail("invalid enum value input")}`);
    this.#out.block("switch (v.variant)", () => {
      for (const variant of record.variants) {
        this.#out.block(`case ${JSON.stringify(variant.name)}:`, () => {
          each(variant);
          this.#line("return;");
        });
      }
      this.#line(`default: ${this.#fail(unknown)}`);
    });
  }

  #fixedArray(length: number, subject: string, each: (element: string) => void): void {
    this.#line(`const n = rt.seqLength(v, ${JSON.stringify(`${subject} value input`)});`);
    this.#line(`if (n !== ${length}) ${this.#fail(`${subject} length input`)}`);
    this.#line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.#out.block(`for (let i = 0; i < ${length}; i++)`, () => each("list ? v[i] : v.get(i)"));
  }

  #claim(size: string, alignment: number, what: string): void {
    this.#line(
      `ws.cursor = rt.claimSize(ws.cursor, ${alignment}, ${size}, ${JSON.stringify(what)}); ws.chunks++;`,
    );
  }

  #referenceMeasure(record: ReferenceLayout): void {
    if (record.kind === "string-ref") {
      this.#line("const n = rt.textLength(v, ws);");
      this.#line(
        "if (n > 0) { " + 'ws.cursor = rt.claimSize(ws.cursor, 1, n, "string allocation"); ws.chunks++; }',
      );
      return;
    }
    const target = record.target as Layout;
    if (record.kind === "element-ref") {
      if (record.targetSize > 0)
        this.#claim(String(record.targetSize), record.targetAlignment, "element allocation");
      this.#line(`m${target.id}(v, ws);`);
      return;
    }
    this.#line(`const n = rt.seqLength(v, "invalid slice value input");`);
    this.#line(`const z = rt.checkedProduct(n, ${record.targetStride}, "slice allocation");`);
    this.#out.block("if (z > 0)", () => this.#claim("z", record.targetAlignment, "slice allocation"));
    if (record.byteSlice) this.#line("if (v instanceof Uint8Array) return;");
    this.#line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.#line(`for (let i = 0; i < n; i++) m${target.id}(list ? v[i] : v.get(i), ws);`);
  }

  #pooledRootMeasure(record: StructLayout): void {
    const root = record.fields[1] as StructLayout["fields"][0];
    const rootRef = root.layout as ReferenceLayout;
    this.#line("rt.planBegin(ws);");
    if (this.containsPooled(rootRef)) this.#line(`p${rootRef.id}(v, ws);`);
    this.#line("const poolLength = rt.planFinish(ws);");
    this.#line(
      `if (poolLength > 0) { ws.cursor = rt.claimSize(ws.cursor, 1, poolLength, "pooled string allocation"); ws.chunks++; }`,
    );
    this.#line(`m${rootRef.id}(v, ws);`);
    this.#line("rt.planEndMeasure(ws);");
  }

  #write(record: Layout): void {
    switch (record.kind) {
      case "scalar": {
        this.#line(`if (${invalidScalarSource(record, "v")}) ${this.#fail(scalarInputMessage(record))}`);
        this.#line("const o = ws.o, ov = ws.ov;");
        this.#line(writeScalarSource(record, isLittle(record.byteOrder, this.#options), "p", "v"));
        return;
      }
      case "padded":
        this.#line(`w${record.value.id}(v, ws, p);`);
        return;
      case "struct":
        if (record.pooledString) {
          const [index, len] = record.fields;
          this.#line(`rt.planWrite(ws, v, p + ${index?.offset ?? 0}, p + ${len?.offset ?? 4});`);
        } else if (record.pooledRoot) this.#pooledRootWrite(record);
        else {
          this.#structCheck();
          for (const f of record.fields)
            this.#line(`w${f.layout.id}(v[${JSON.stringify(f.name)}], ws, p + ${f.offset});`);
        }
        return;
      case "enum": {
        const tag = record.tag;
        const le = isLittle(tag.byteOrder, this.#options);
        this.#enumSwitch(
          record,
          (v) => {
            const literal = tag.size >= 8 ? `${v.discriminant}n` : String(Number(v.discriminant));
            this.#line("const o = ws.o, ov = ws.ov;");
            this.#line(writeScalarSource(tag, le, `p + ${record.tagOffset}`, literal));
            this.#line(`w${v.layout.id}(v.value, ws, p + ${v.payloadOffset});`);
          },
          "invalid enum variant changed after measurement input",
        );
        return;
      }
      case "array":
        this.#line("let q = p;");
        this.#fixedArray(record.length, "invalid fixed array", (e) =>
          this.#line(`w${record.element.id}(${e}, ws, q); q += ${record.stride};`),
        );
        return;
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        this.#referenceWrite(record);
        return;
      default:
        return;
    }
  }

  /** Claims the block of a non-empty reference at p and stores word 0; leaves its position in t. */
  #claimWrite(record: ReferenceLayout, size: string): void {
    const le = isLittle(record.metadataByteOrder, this.#options);
    const table = this.#options.chunkFormat !== "no-table";
    this.#line(`const t = rt.writeClaim(ws, ${record.targetAlignment}, ${size});`);
    this.#line(`rt.putWord(ws.ov, p, ${table ? "ws.next - 1" : "t - p"}, ${le}, true);`);
  }

  #referenceWrite(record: ReferenceLayout): void {
    const le = isLittle(record.metadataByteOrder, this.#options);
    if (record.kind === "string-ref") {
      this.#line("const n = rt.nextTextLength(ws);");
      this.#line(`rt.putWord(ws.ov, p + 8, n, ${le}, false);`);
      this.#line("if (n === 0) return;");
      this.#claimWrite(record, "n");
      this.#line("rt.writeText(ws, v, t, n);");
      return;
    }
    const target = record.target as Layout;
    if (record.kind === "element-ref") {
      if (record.targetSize === 0) {
        this.#line(`w${target.id}(v, ws, 0);`);
        return;
      }
      this.#claimWrite(record, String(record.targetSize));
      this.#line(`w${target.id}(v, ws, t);`);
      return;
    }
    this.#line(`const n = rt.seqLength(v, "invalid slice value input");`);
    this.#line(`rt.putWord(ws.ov, p + 8, n, ${le}, false);`);
    this.#line(`const z = n * ${record.targetStride};`);
    this.#line("if (z === 0) return;");
    this.#claimWrite(record, "z");
    if (record.byteSlice) this.#line("if (v instanceof Uint8Array) { ws.o.set(v, t); return; }");
    this.#line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.#line(
      `for (let i = 0; i < n; i++) w${target.id}(list ? v[i] : v.get(i), ws, t + i * ${record.targetStride});`,
    );
  }

  #pooledRootWrite(record: StructLayout): void {
    const [pool, root] = record.fields as [StructLayout["fields"][0], StructLayout["fields"][0]];
    const poolRef = (pool.layout as StructLayout).fields[0] as StructLayout["fields"][0];
    const at = pool.offset + poolRef.offset;
    this.#out.block("", () => {
      this.#line(`const p0 = p; p = p0 + ${at};`);
      this.#line("const n = rt.planPoolLength(ws);");
      this.#line(`rt.putWord(ws.ov, p + 8, n, true, false);`);
      this.#out.block("if (n > 0)", () => {
        this.#claimWrite(poolRef.layout as ReferenceLayout, "n");
        this.#line("rt.planWritePool(ws, t);");
      });
      this.#line("p = p0;");
    });
    this.#line(`w${root.layout.id}(v, ws, p + ${root.offset});`);
    this.#line("rt.planEndWrite(ws);");
  }

  #plan(record: Layout): void {
    switch (record.kind) {
      case "struct":
        if (record.pooledString) {
          this.#line("rt.planAdd(ws, v);");
          return;
        }
        this.#structCheck();
        for (const f of record.fields) {
          if (this.containsPooled(f.layout)) this.#line(`p${f.layout.id}(v[${JSON.stringify(f.name)}], ws);`);
        }
        return;
      case "enum":
        this.#enumSwitch(
          record,
          (v) => {
            if (this.containsPooled(v.layout)) this.#line(`p${v.layout.id}(v.value, ws);`);
          },
          "invalid enum variant input",
        );
        return;
      case "padded":
        this.#line(`p${record.value.id}(v, ws);`);
        return;
      case "array":
        this.#fixedArray(record.length, "invalid fixed array", (e) =>
          this.#line(`p${record.element.id}(${e}, ws);`),
        );
        return;
      case "element-ref":
        this.#line(`p${(record.target as Layout).id}(v, ws);`);
        return;
      case "slice-ref":
        this.#line(`const n = rt.seqLength(v, "invalid slice value input");`);
        this.#line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
        this.#line(
          `for (let i = 0; i < n; i++) p${(record.target as Layout).id}(list ? v[i] : v.get(i), ws);`,
        );
        return;
      default:
        return;
    }
  }
}
