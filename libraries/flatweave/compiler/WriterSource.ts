import type { EnumLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";

/** The statement shapes the writer's generated routines share: value checks, enum dispatch, list loops. */
export class WriterSource {
  protected readonly out = new CodeWriter();

  protected function(head: string, body: () => void): void {
    this.out.block(`function ${head}`, body);
  }

  protected line(text: string): void {
    this.out.line(text);
  }

  protected fail(message: string): string {
    return `throw rt.err("INPUT", ${JSON.stringify(message)});`;
  }

  protected structCheck(): void {
    this.line(`if (v === null || typeof v !== "object") ${this.fail("invalid struct value input")}`);
  }

  protected enumSwitch(
    record: EnumLayout,
    each: (v: EnumLayout["variants"][0]) => void,
    unknown: string,
  ): void {
    this.line(`if (v === null || typeof v !== "object") ${this.fail("invalid enum value input")}`);
    this.out.block("switch (v.variant)", () => {
      for (const variant of record.variants) {
        this.out.block(`case ${JSON.stringify(variant.name)}:`, () => {
          each(variant);
          this.line("return;");
        });
      }
      this.line(`default: ${this.fail(unknown)}`);
    });
  }

  protected fixedArray(length: number, subject: string, each: (element: string) => void): void {
    this.line(`const n = rt.seqLength(v, ${JSON.stringify(`${subject} value input`)});`);
    this.line(`if (n !== ${length}) ${this.fail(`${subject} length input`)}`);
    this.line("const list = Array.isArray(v) || ArrayBuffer.isView(v);");
    this.out.block(`for (let i = 0; i < ${length}; i++)`, () => each("list ? v[i] : v.get(i)"));
  }
}
