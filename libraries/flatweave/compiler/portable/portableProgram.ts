import type { Layout, LayoutRegistry, StructLayout } from "../../ir/types";
import type { MessageContext } from "../../runtime/context";
import type { NormalizedParserOptions } from "../types";
import { portableReaders } from "./portableReader";
import { portableValidators } from "./portableValidator";
import { portableWriter } from "./portableWriter";

export const PORTABLE_READER_SOURCE = "/* portable closure backend: no dynamic source generation */";
export const PORTABLE_WRITER_SOURCE = "/* portable closure writer: no dynamic source generation */";
export const PORTABLE_POOLED_WRITER_SOURCE =
  "/* portable closure pooled-root writer: no dynamic source generation */";

type Position = (c: MessageContext, p: number) => number;

/** The reader, validators and writer of one layout, composed from per-record closures. */
export function portableProgram(registry: LayoutRegistry, options: NormalizedParserOptions) {
  const { layouts, root } = registry;
  const validators = portableValidators(layouts, options);
  const readers = portableReaders(layouts, root, options);
  const writer = portableWriter(layouts, root, options);

  /** Through padded values, element references and a pooled root's logical root. */
  const follow = (start: Layout, at: Position): { record: Layout; at: Position } => {
    let record = start;
    let position = at;
    for (;;) {
      if (record.kind === "padded") record = record.value;
      else if (record.kind === "element-ref" && record.target !== null) {
        const target = readers.targets.get(record) as Position;
        const outer = position;
        position = (c, p) => target(c, outer(c, p));
        record = record.target;
      } else if (record.kind === "struct" && record.pooledRoot) {
        const field = record.fields[1] as StructLayout["fields"][0];
        const outer = position;
        position = (c, p) => outer(c, p) + field.offset;
        record = field.layout;
      } else return { record, at: position };
    }
  };

  const start = follow(root, (_c, p) => p);
  const scanFields: [string, Layout, Position][] = [];
  if (start.record.kind === "scalar") scanFields.push(["value", start.record, start.at]);
  else if (start.record.kind === "struct" && !start.record.pooledString) {
    for (const f of start.record.fields) {
      const end = follow(f.layout, (c, p) => start.at(c, p) + f.offset);
      if (end.record.kind === "scalar") scanFields.push([f.name, end.record, end.at]);
    }
  }
  const scanReaders = scanFields.map(([name, record, at]) => [name, readers.valueOf(record), at] as const);

  const rootPooled = root.kind === "struct" && root.pooledRoot;
  return {
    reader: {
      readRoot: readers.readRoot,
      scan: (c: MessageContext, out: object): object => {
        for (const [name, read, at] of scanReaders)
          (out as Record<string, unknown>)[name] = read(c, at(c, 0));
        return out;
      },
      RootView: readers.RootView,
      deep: validators.deep[root.id] ?? null,
      shallow: validators.shallow[root.id] ?? null,
    },
    writer,
    source: `${PORTABLE_READER_SOURCE}\n\n${rootPooled ? PORTABLE_POOLED_WRITER_SOURCE : PORTABLE_WRITER_SOURCE}`,
  };
}
