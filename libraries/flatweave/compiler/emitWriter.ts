import type { Layout, ReferenceLayout, ScalarLayout, StructLayout } from "../ir/types";
import { PooledReach } from "./PooledReach";
import { WriterSource } from "./WriterSource";
import { invalidScalarSource, isLittle, scalarInputMessage, writeScalarSource } from "./emitScalar";
import type { NormalizedParserOptions } from "./types";

/** The scalar a record stands for inline (through padded values), or null. */
function inlineScalar(layout: Layout): ScalarLayout | null {
  let inner = layout;
  while (inner.kind === "padded") inner = inner.value;
  return inner.kind === "scalar" ? inner : null;
}

/**
 * Emits the two writer passes per record: `m<id>(v, ws)` checks a value and claims its blocks,
 * `w<id>(v, ws, p)` writes it at p; `p<id>(v, ws)` collects the pooled-string plan of a pooled root, and
 * `s<id>(v, ws, p)` writes a plain row of a pooled root's slice into the plan's stage at p while it does.
 */
export class WriterEmitter extends WriterSource {
  readonly #options: NormalizedParserOptions;
  readonly #reach = new PooledReach();
  /** Records written into the stage: rows of slices whose plan walk checks them whole, and their parts. */
  readonly #staged = new Set<Layout>();

  constructor(options: NormalizedParserOptions) {
    super();
    this.#options = options;
  }

  emit(layouts: readonly Layout[]): string {
    for (const record of layouts) {
      if (record.kind === "slice-ref" && this.#stagedTarget(record))
        this.#stageParts(record.target as Layout);
    }
    for (const record of layouts) {
      this.function(`m${record.id}(v, ws)`, () => this.#measure(record));
      this.function(`w${record.id}(v, ws, p)`, () => this.#write(record, false));
      if (this.containsPooled(record)) this.function(`p${record.id}(v, ws)`, () => this.#plan(record));
      if (this.#staged.has(record)) this.function(`s${record.id}(v, ws, p)`, () => this.#write(record, true));
    }
    return this.out.toString();
  }

  /** A slice of rows that hold pooled strings and no reference: its plan walk can stage them. */
  #stagedTarget(record: ReferenceLayout): boolean {
    return this.containsPooled(record) && record.target !== null && this.#planned(record.target) > 0;
  }

  #stageParts(record: Layout): void {
    if (this.#staged.has(record)) return;
    this.#staged.add(record);
    switch (record.kind) {
      case "struct":
        for (const f of record.fields) this.#stageParts(f.layout);
        return;
      case "enum":
        for (const v of record.variants) this.#stageParts(v.layout);
        return;
      case "padded":
        this.#stageParts(record.value);
        return;
      case "array":
        this.#stageParts(record.element);
        return;
      default:
        return;
    }
  }

  /** True when a pooled string can be met inside the record (the plan walk visits it). */
  containsPooled(record: Layout): boolean {
    return this.#reach.contains(record);
  }

  /**
   * Pooled strings a record holds inline, when its plan routine also makes every check of measuring (it
   * holds no reference and claims nothing), so that measuring only counts them; else 0.
   */
  #planned(record: Layout): number {
    return this.containsPooled(record) ? (this.#reach.inlineCount(record) ?? 0) : 0;
  }

  #measure(record: Layout): void {
    const planned = this.#planned(record);
    if (planned > 0) {
      this.line(`ws.plan.measured += ${planned};`);
      return;
    }
    switch (record.kind) {
      case "scalar":
        this.line(`if (${invalidScalarSource(record, "v")}) ${this.fail(scalarInputMessage(record))}`);
        return;
      case "padded":
        this.line(`m${record.value.id}(v, ws);`);
        return;
      case "struct":
        if (record.pooledString) this.line("rt.planMeasure(ws, v);");
        else if (record.pooledRoot) this.#pooledRootMeasure(record);
        else {
          this.structCheck();
          for (const f of record.fields) this.#measureField(f.layout, `v[${JSON.stringify(f.name)}]`);
        }
        return;
      case "enum":
        this.enumSwitch(
          record,
          (v) => this.line(`m${v.layout.id}(v.value, ws);`),
          "invalid enum variant input",
        );
        return;
      case "array":
        this.fixedArray(record.length, "invalid fixed array", (e) =>
          this.line(`m${record.element.id}(${e}, ws);`),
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

  /** Scalar fields are checked inline; anything else calls its record's routine. */
  #measureField(layout: Layout, value: string): void {
    const scalar = inlineScalar(layout);
    if (scalar === null) {
      this.line(`m${layout.id}(${value}, ws);`);
      return;
    }
    this.out.block("", () => {
      this.line(`const x = ${value};`);
      this.line(`if (${invalidScalarSource(scalar, "x")}) ${this.fail(scalarInputMessage(scalar))}`);
    });
  }

  #writeField(layout: Layout, value: string, position: string, into: string): void {
    const scalar = inlineScalar(layout);
    if (layout.kind === "struct" && layout.pooledString) {
      // A row's texts are its most frequent fields: written here, without a routine of their own.
      this.#pooledWrite(layout, value, position, into === "s");
      return;
    }
    if (scalar === null) {
      this.line(`${into}${layout.id}(${value}, ws, ${position});`);
      return;
    }
    this.out.block("", () => {
      this.line(`const x = ${value};`);
      this.line(`if (${invalidScalarSource(scalar, "x")}) ${this.fail(scalarInputMessage(scalar))}`);
      this.line(writeScalarSource(scalar, isLittle(scalar.byteOrder, this.#options), position, "x"));
    });
  }

  #claim(size: string, alignment: number, what: string): void {
    this.line(
      `ws.cursor = rt.claimSize(ws.cursor, ${alignment}, ${size}, ${JSON.stringify(what)}); ws.chunks++;`,
    );
  }

  #referenceMeasure(record: ReferenceLayout): void {
    if (record.kind === "string-ref") {
      this.line("const n = rt.textLength(v, ws);");
      this.line(
        "if (n > 0) { " + 'ws.cursor = rt.claimSize(ws.cursor, 1, n, "string allocation"); ws.chunks++; }',
      );
      return;
    }
    const target = record.target as Layout;
    if (record.kind === "element-ref") {
      if (record.targetSize > 0)
        this.#claim(String(record.targetSize), record.targetAlignment, "element allocation");
      this.line(`m${target.id}(v, ws);`);
      return;
    }
    this.line(`const n = rt.seqLength(v, "invalid slice value input");`);
    this.line(`const z = rt.checkedProduct(n, ${record.targetStride}, "slice allocation");`);
    this.out.block("if (z > 0)", () => this.#claim("z", record.targetAlignment, "slice allocation"));
    if (record.byteSlice) this.line("if (v instanceof Uint8Array) return;");
    const planned = this.#planned(target);
    if (planned > 0) {
      // The plan walk checked every element.
      this.line(`ws.plan.measured += n * ${planned};`);
      return;
    }
    this.line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.line(`for (let i = 0; i < n; i++) m${target.id}(list ? v[i] : v.get(i), ws);`);
  }

  #pooledRootMeasure(record: StructLayout): void {
    const root = record.fields[1] as StructLayout["fields"][0];
    const rootRef = root.layout as ReferenceLayout;
    this.line("rt.planBegin(ws);");
    if (this.containsPooled(rootRef)) this.line(`p${rootRef.id}(v, ws);`);
    this.line("const poolLength = rt.planFinish(ws);");
    this.line(
      `if (poolLength > 0) { ws.cursor = rt.claimSize(ws.cursor, 1, poolLength, "pooled string allocation"); ws.chunks++; }`,
    );
    this.line(`m${rootRef.id}(v, ws);`);
    this.line("rt.planEndMeasure(ws);");
  }

  /** Writes (or stages) the range of pooled string `value` at `position`. */
  #pooledWrite(record: StructLayout, value: string, position: string, stage: boolean): void {
    const [index, len] = record.fields;
    const indexAt = `${position} + ${index?.offset ?? 0}`;
    const lenAt = `${position} + ${len?.offset ?? 4}`;
    if (!stage) {
      this.line(`rt.planWrite(ws, ${value}, ${indexAt}, ${lenAt});`);
      return;
    }
    // The range is stored here rather than in the runtime's routine, which stays small enough to be
    // inlined into a row's routine once for each of its texts.
    this.out.block("", () => {
      this.line(`const plan = ws.plan, i = plan.u16;`);
      this.line(`rt.planStageText(ws, ${value});`);
      this.line(`const sv = plan.stageView;`);
      this.line(`sv.setUint32(${indexAt}, i, true); sv.setUint32(${lenAt}, plan.u16 - i, true);`);
    });
  }

  /** The writing routine, or with `stage` the one that writes into the plan's stage. */
  #write(record: Layout, stage: boolean): void {
    const into = stage ? "s" : "w";
    const buffers = stage
      ? "const o = ws.plan.stage, ov = ws.plan.stageView;"
      : "const o = ws.o, ov = ws.ov;";
    switch (record.kind) {
      case "scalar": {
        this.line(`if (${invalidScalarSource(record, "v")}) ${this.fail(scalarInputMessage(record))}`);
        this.line(buffers);
        this.line(writeScalarSource(record, isLittle(record.byteOrder, this.#options), "p", "v"));
        return;
      }
      case "padded":
        this.line(`${into}${record.value.id}(v, ws, p);`);
        return;
      case "struct":
        if (record.pooledString) this.#pooledWrite(record, "v", "p", stage);
        else if (record.pooledRoot) this.#pooledRootWrite(record);
        else {
          this.structCheck();
          if (record.fields.some((f) => inlineScalar(f.layout) !== null)) this.line(buffers);
          for (const f of record.fields)
            this.#writeField(f.layout, `v[${JSON.stringify(f.name)}]`, `p + ${f.offset}`, into);
        }
        return;
      case "enum": {
        const tag = record.tag;
        const le = isLittle(tag.byteOrder, this.#options);
        this.enumSwitch(
          record,
          (v) => {
            const literal = tag.size >= 8 ? `${v.discriminant}n` : String(Number(v.discriminant));
            this.line(buffers);
            this.line(writeScalarSource(tag, le, `p + ${record.tagOffset}`, literal));
            this.line(`${into}${v.layout.id}(v.value, ws, p + ${v.payloadOffset});`);
          },
          // Staging is the first look at a row; writing checks what measuring already did.
          stage ? "invalid enum variant input" : "invalid enum variant changed after measurement input",
        );
        return;
      }
      case "array":
        this.line("let q = p;");
        this.fixedArray(record.length, "invalid fixed array", (e) =>
          this.line(`${into}${record.element.id}(${e}, ws, q); q += ${record.stride};`),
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
    this.line(`const t = rt.writeClaim(ws, ${record.targetAlignment}, ${size});`);
    this.line(`rt.putWord(ws.ov, p, ${table ? "ws.next - 1" : "t - p"}, ${le}, true);`);
  }

  #referenceWrite(record: ReferenceLayout): void {
    const le = isLittle(record.metadataByteOrder, this.#options);
    if (record.kind === "string-ref") {
      this.line("const n = rt.nextTextLength(ws);");
      this.line(`rt.putWord(ws.ov, p + 8, n, ${le}, false);`);
      this.line("if (n === 0) return;");
      this.#claimWrite(record, "n");
      this.line("rt.writeText(ws, v, t, n);");
      return;
    }
    const target = record.target as Layout;
    if (record.kind === "element-ref") {
      if (record.targetSize === 0) {
        this.line(`w${target.id}(v, ws, 0);`);
        return;
      }
      this.#claimWrite(record, String(record.targetSize));
      this.line(`w${target.id}(v, ws, t);`);
      return;
    }
    this.line(`const n = rt.seqLength(v, "invalid slice value input");`);
    this.line(`rt.putWord(ws.ov, p + 8, n, ${le}, false);`);
    const staged = this.#stagedTarget(record);
    // Rows the plan walk staged are copied; a prepared measurement's rows are walked again.
    if (staged) this.line("const s = rt.planTakeStage(ws, v, n);");
    this.line(`const z = n * ${record.targetStride};`);
    this.line("if (z === 0) return;");
    this.#claimWrite(record, "z");
    if (staged) this.line("if (s >= 0) { rt.planCopyStage(ws, s, t, z); return; }");
    if (record.byteSlice) this.line("if (v instanceof Uint8Array) { ws.o.set(v, t); return; }");
    this.line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.line(
      `for (let i = 0; i < n; i++) w${target.id}(list ? v[i] : v.get(i), ws, t + i * ${record.targetStride});`,
    );
  }

  #pooledRootWrite(record: StructLayout): void {
    const [pool, root] = record.fields as [StructLayout["fields"][0], StructLayout["fields"][0]];
    const poolRef = (pool.layout as StructLayout).fields[0] as StructLayout["fields"][0];
    const at = pool.offset + poolRef.offset;
    this.out.block("", () => {
      this.line(`const p0 = p; p = p0 + ${at};`);
      this.line("const n = rt.planPoolLength(ws);");
      this.line(`rt.putWord(ws.ov, p + 8, n, true, false);`);
      this.out.block("if (n > 0)", () => {
        this.#claimWrite(poolRef.layout as ReferenceLayout, "n");
        this.line("rt.planWritePool(ws, t);");
      });
      this.line("p = p0;");
    });
    this.line(`w${root.layout.id}(v, ws, p + ${root.offset});`);
    this.line("rt.planEndWrite(ws);");
  }

  #plan(record: Layout): void {
    // A record whose measuring only counts its strings is checked here, in the same walk.
    const checked = this.#planned(record) > 0;
    switch (record.kind) {
      case "struct":
        if (record.pooledString) {
          this.line("rt.planAdd(ws, v);");
          return;
        }
        this.structCheck();
        for (const f of record.fields) {
          const value = `v[${JSON.stringify(f.name)}]`;
          if (this.containsPooled(f.layout)) this.line(`p${f.layout.id}(${value}, ws);`);
          else if (checked) this.#measureField(f.layout, value);
        }
        return;
      case "enum":
        this.enumSwitch(
          record,
          (v) => {
            if (this.containsPooled(v.layout)) this.line(`p${v.layout.id}(v.value, ws);`);
            else if (checked) this.line(`m${v.layout.id}(v.value, ws);`);
          },
          "invalid enum variant input",
        );
        return;
      case "padded":
        this.line(`p${record.value.id}(v, ws);`);
        return;
      case "array":
        this.fixedArray(record.length, "invalid fixed array", (e) =>
          this.line(`p${record.element.id}(${e}, ws);`),
        );
        return;
      case "element-ref":
        this.line(`p${(record.target as Layout).id}(v, ws);`);
        return;
      case "slice-ref": {
        const target = (record.target as Layout).id;
        this.line(`const n = rt.seqLength(v, "invalid slice value input");`);
        this.line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
        if (this.#stagedTarget(record)) {
          const stride = record.targetStride;
          this.line(`const s = rt.planStageBegin(ws, v, n, ${stride});`);
          this.out.block("if (s >= 0)", () => {
            this.line(
              `for (let i = 0; i < n; i++) s${target}(list ? v[i] : v.get(i), ws, s + i * ${stride});`,
            );
            this.line("rt.planStageEnd(ws);");
            this.line("return;");
          });
        }
        this.line(`for (let i = 0; i < n; i++) p${target}(list ? v[i] : v.get(i), ws);`);
        return;
      }
      default:
        return;
    }
  }
}
