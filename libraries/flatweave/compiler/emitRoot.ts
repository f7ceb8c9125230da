import type { Layout, StructLayout } from "../ir/types";
import { CodeWriter } from "./CodeWriter";
import type { ReaderEmitter } from "./emitReader";
import { viewClassName } from "./emitReader";
import type { ValidatorEmitter } from "./emitValidator";

/** One step from a record to what it stands for: through padded values and element references. */
function follow(record: Layout, p: string): { record: Layout; p: string } {
  let current = record;
  let pos = p;
  for (;;) {
    if (current.kind === "padded") current = current.value;
    else if (current.kind === "element-ref" && current.target !== null) {
      pos = `t${current.id}(c, ${pos})`;
      current = current.target;
    } else if (current.kind === "struct" && current.pooledRoot) {
      const root = current.fields[1] as StructLayout["fields"][0];
      pos = `${pos} + ${root.offset}`;
      current = root.layout;
    } else return { record: current, p: pos };
  }
}

/** Emits the root reader, the root rebinding of cursors, the scan reader and the exported table. */
export function emitRoot(
  registry: { readonly root: Layout },
  reader: ReaderEmitter,
  validator: ValidatorEmitter,
): string {
  const out = new CodeWriter();
  const root = registry.root;
  const rootView = root.kind === "slice-ref" ? null : viewClassName(root);
  out.block("function readRoot(c)", () => out.line(`return r${root.id}(c, 0);`));
  out.block("function scan(c, out)", () => {
    out.line("const b = c.bytes, dv = c.dv;");
    const start = follow(root, "0");
    if (start.record.kind === "scalar") {
      out.line(`out.value = ${reader.valueSource(start.record, start.p)};`);
    } else if (start.record.kind === "struct" && !start.record.pooledString) {
      out.line(`const p = ${start.p};`);
      for (const f of start.record.fields) {
        const end = follow(f.layout, `p + ${f.offset}`);
        if (end.record.kind === "scalar") {
          out.line(`out[${JSON.stringify(f.name)}] = ${reader.valueSource(end.record, end.p)};`);
        }
      }
    }
    out.line("return out;");
  });
  const deep = validator.name(root, "deep");
  const shallow = validator.name(root, "shallow");
  out.line(
    `return { readRoot, scan, RootView: ${rootView ?? "null"}, deep: ${deep ?? "null"}, shallow: ${shallow ?? "null"} };`,
  );
  return out.toString();
}
