import { ENDIAN_MARKERS, UNIT_INTRINSIC, intrinsicSize } from "../schema/scalars";
import type { Layout, LayoutRegistry } from "../ir/types";
import { compareBytes, compareExpr, exprKey, USIZE } from "./expressions";
import type { ConstExpr, Definition, Member, TypeArg, TypeExpr } from "./types";

/** The facts of one instance, open to adjustment before the blob is encoded. */
export interface InstanceDraft {
  size: number;
  alignment: number;
  facts: number[];
}

const encoder = new TextEncoder();
const I64 = 7;
const U64 = 6;

type Draft = { expr: TypeExpr; draft: InstanceDraft };

/** Builds the little-endian TypeLayout blob that describes a layout registry as its peer would. */
export function writeTypeLayout(
  registry: LayoutRegistry,
  adjust?: (record: Layout, draft: InstanceDraft) => void,
): Uint8Array {
  const definitions = new Map<string, Definition>();
  const instances = new Map<string, Draft>();
  const exprs = new Map<Layout, TypeExpr>();

  const define = (name: string, kind: "struct" | "enum", params: number[] = []): Definition => {
    const found = definitions.get(name);
    if (found !== undefined) return found;
    const nameBytes = encoder.encode(name);
    const definition: Definition = {
      offset: 0,
      name,
      nameBytes,
      params,
      kind,
      memberCount: 0,
      tag: undefined,
      members: [],
    };
    definitions.set(name, definition);
    return definition;
  };
  const setMembers = (d: Definition, members: [string, TypeExpr, bigint?][]): void => {
    d.members = members.map(([name, type, discriminant]): Member => ({
      name,
      nameBytes: encoder.encode(name),
      discriminant,
      type,
    }));
    (d as { memberCount: number }).memberCount = members.length;
  };
  const intrinsic = (code: number): TypeExpr => {
    const expr: TypeExpr = { kind: "intrinsic", code };
    const size = intrinsicSize(code) ?? 0;
    instances.set(exprKey(expr), { expr, draft: { size, alignment: Math.max(size, 1), facts: [] } });
    return expr;
  };
  const usize = (value: number): ConstExpr => ({ kind: "literal", type: USIZE, value: BigInt(value) });
  const apply = (definition: Definition, args: TypeArg[]): TypeExpr => ({ kind: "apply", definition, args });
  const param: TypeExpr = { kind: "type-param", index: 0 };
  const builtin = (name: string, params: number[], second: "size" | "reserved" | null): Definition => {
    const d = define(name, "struct", params);
    const members: [string, TypeExpr][] = [["offset", intrinsic(I64)]];
    if (second !== null) members.push([second, intrinsic(U64)]);
    setMembers(d, members);
    return d;
  };

  const exprOf = (record: Layout): TypeExpr => {
    const known = exprs.get(record);
    if (known !== undefined) return known;
    let expr: TypeExpr;
    const facts: number[] = [];
    switch (record.kind) {
      case "scalar":
      case "unit":
        return intrinsic(record.kind === "unit" ? UNIT_INTRINSIC : record.intrinsicCode);
      case "struct": {
        const d = define(record.stableName, "struct");
        expr = apply(d, []);
        exprs.set(record, expr);
        setMembers(
          d,
          record.fields.map((f) => [f.name, exprOf(f.layout)]),
        );
        facts.push(...record.fields.map((f) => f.offset));
        break;
      }
      case "enum": {
        const d = define(record.stableName, "enum");
        expr = apply(d, []);
        exprs.set(record, expr);
        d.tag = exprOf(record.tag);
        setMembers(
          d,
          record.variants.map((v) => [v.name, exprOf(v.layout), BigInt.asUintN(128, v.discriminant)]),
        );
        facts.push(record.tagOffset, ...record.variants.map((v) => v.payloadOffset));
        break;
      }
      case "padded": {
        const d = define("Padded", "struct", [0, USIZE + 1]);
        const bytes: TypeExpr = {
          kind: "array",
          length: { kind: "const-param", index: 1 },
          element: intrinsic(0),
        };
        setMembers(d, [
          ["value", param],
          ["padding", bytes],
        ]);
        const padding: TypeExpr = { kind: "array", length: usize(record.padding), element: intrinsic(0) };
        instances.set(exprKey(padding), {
          expr: padding,
          draft: { size: record.padding, alignment: 1, facts: [1] },
        });
        expr = apply(d, [exprOf(record.value), usize(record.padding)]);
        facts.push(0, record.value.size);
        break;
      }
      case "string-ref":
      case "element-ref":
      case "slice-ref": {
        const relative = record.nominalName.startsWith("Relative");
        const second = record.kind === "element-ref" ? (relative ? null : "reserved") : "size";
        const params = [...(record.kind === "string-ref" ? [] : [0]), ...(relative ? [0] : [])];
        const d = builtin(record.nominalName, params, second);
        const args: TypeArg[] = [];
        exprs.set(record, apply(d, args));
        if (record.target !== null) args.push(exprOf(record.target));
        if (relative) args.push(intrinsic(ENDIAN_MARKERS[record.metadataByteOrder]));
        expr = apply(d, args);
        facts.push(...(second === null ? [0] : [0, 8]));
        break;
      }
      case "array":
        expr = { kind: "array", length: usize(record.length), element: exprOf(record.element) };
        facts.push(record.stride);
        break;
      case "raw-padding":
        expr = { kind: "array", length: usize(record.length), element: intrinsic(0) };
        facts.push(1);
        break;
    }
    exprs.set(record, expr);
    const draft: InstanceDraft = { size: record.size, alignment: record.alignment, facts };
    adjust?.(record, draft);
    instances.set(exprKey(expr), { expr, draft });
    return expr;
  };

  const rootExpr = exprOf(registry.root);
  return encodeBlob([...definitions.values()], [...instances.values()], exprKey(rootExpr));
}

function encodeBlob(definitions: Definition[], drafts: Draft[], rootKey: string): Uint8Array {
  definitions.sort((a, b) => compareBytes(a.nameBytes, b.nameBytes));
  drafts.sort((a, b) => compareExpr(a.expr, b.expr));
  const encodeDefinitions = (): number[][] => definitions.map((d) => record(definitionPayload(d)));
  let offset = 0;
  for (const [i, bytes] of encodeDefinitions().entries()) {
    (definitions[i] as { offset: number }).offset = offset;
    offset += bytes.length;
  }
  const definitionBytes = encodeDefinitions().flat();
  const instanceRecords = drafts.map((d) =>
    record([
      ...typeBytes(d.expr),
      ...u64(d.draft.size),
      ...u32(d.draft.alignment),
      ...d.draft.facts.flatMap(u64),
    ]),
  );
  let rootOffset = 0;
  let at = 0;
  drafts.forEach((d, i) => {
    if (exprKey(d.expr) === rootKey) rootOffset = at;
    at += (instanceRecords[i] as number[]).length;
  });
  return new Uint8Array([
    ...u32(definitionBytes.length),
    ...u32(rootOffset),
    ...definitionBytes,
    ...instanceRecords.flat(),
  ]);
}

function definitionPayload(d: Definition): number[] {
  const out = [
    ...nameBytes(d.nameBytes),
    d.params.length,
    ...d.params,
    d.kind === "struct" ? 0 : 1,
    ...u16(d.members.length),
  ];
  if (d.tag !== undefined) out.push(...typeBytes(d.tag));
  for (const m of d.members) {
    out.push(...nameBytes(m.nameBytes));
    if (m.discriminant !== undefined) out.push(...u128(m.discriminant));
    out.push(...typeBytes(m.type));
  }
  return out;
}

function typeBytes(e: TypeArg): number[] {
  switch (e.kind) {
    case "intrinsic":
      return e.code < 64 ? [128 + e.code] : [194, ...u16(e.code)];
    case "type-param":
      return [192, e.index];
    case "const-param":
      return [195, e.index];
    case "literal":
      return [196, e.type, ...uleb(e.type >= 8 ? (e.value << 1n) ^ (e.value < 0n ? -1n : 0n) : e.value)];
    case "array":
      return [193, ...typeBytes(e.length), ...typeBytes(e.element)];
    case "apply":
      return [e.args.length, ...u32(e.definition.offset), ...e.args.flatMap(typeBytes)];
  }
}

const nameBytes = (bytes: Uint8Array): number[] => [bytes.length - 1, ...bytes];
const record = (payload: number[]): number[] => [...u32(payload.length), ...payload];
const u16 = (v: number): number[] => [v & 0xff, (v >> 8) & 0xff];
const u32 = (v: number): number[] => [...u16(v & 0xffff), ...u16(Math.floor(v / 65536) & 0xffff)];
const u64 = (v: number): number[] => [...u32(v % 4294967296), ...u32(Math.floor(v / 4294967296))];
function u128(v: bigint): number[] {
  return Array.from({ length: 16 }, (_x, i) => Number((v >> BigInt(8 * i)) & 0xffn));
}
function uleb(v: bigint): number[] {
  const out: number[] = [];
  let rest = v;
  do {
    const byte = Number(rest & 0x7fn);
    rest >>= 7n;
    out.push(rest === 0n ? byte : byte | 0x80);
  } while (rest !== 0n);
  return out;
}
