import { typeLayoutError } from "../errors";
import { isPowerOfTwo } from "../ir/checkedMath";
import { BlobReader } from "./BlobReader";
import { checkInstances } from "./checkInstances";
import { compareBytes, compareExpr, exprKey, parseTypeExpr, type ExprScope } from "./expressions";
import type { Definition, Instance, Member, ParsedTypeLayout } from "./types";

export type { ParsedTypeLayout } from "./types";

interface RawRecord {
  /** Offset in its section. */
  readonly offset: number;
  /** Blob positions of the payload. */
  readonly start: number;
  readonly end: number;
}

const utf8 = new TextDecoder();

function splitRecords(blob: Uint8Array, le: boolean, start: number, end: number): RawRecord[] {
  const records: RawRecord[] = [];
  const dv = new DataView(blob.buffer, blob.byteOffset, blob.byteLength);
  let pos = start;
  while (pos < end) {
    if (end - pos < 4) throw typeLayoutError("truncated record length", pos);
    const length = dv.getUint32(pos, le);
    if (pos + 4 + length > end) throw typeLayoutError("record payload extends beyond its section", pos);
    records.push({ offset: pos - start, start: pos + 4, end: pos + 4 + length });
    pos += 4 + length;
  }
  if (pos !== end) throw typeLayoutError("record section does not end on a boundary", pos);
  return records;
}

function readDefinitionHeads(
  blob: Uint8Array,
  le: boolean,
  records: RawRecord[],
): [Definition, BlobReader][] {
  const heads: [Definition, BlobReader][] = [];
  let previous: Uint8Array | undefined;
  for (const record of records) {
    const r = new BlobReader(blob, le, record.start, record.end);
    const at = r.pos;
    const nameBytes = r.name();
    const count = r.u8();
    if (count > 127) throw typeLayoutError("definition has more than 127 parameters", r.pos - 1);
    const params: number[] = [];
    for (let i = 0; i < count; i++) {
      const param = r.u8();
      if (param > 14) throw typeLayoutError("invalid const parameter descriptor", r.pos - 1);
      params.push(param);
    }
    const kindByte = r.u8();
    if (kindByte > 1) throw typeLayoutError("reserved definition kind", r.pos - 1);
    const memberCount = r.u16();
    if (previous !== undefined && compareBytes(previous, nameBytes) >= 0) {
      throw typeLayoutError("definition names are not strictly increasing", at);
    }
    previous = nameBytes;
    const definition: Definition = {
      offset: record.offset,
      name: utf8.decode(nameBytes),
      nameBytes,
      params,
      kind: kindByte === 0 ? "struct" : "enum",
      memberCount,
      tag: undefined,
      members: [],
    };
    heads.push([definition, r]);
  }
  return heads;
}

function readMembers(definition: Definition, r: BlobReader, definitionAt: ExprScope["definitionAt"]): void {
  const scope: ExprScope = { params: definition.params, inDefinition: true, definitionAt };
  if (definition.kind === "enum") definition.tag = parseTypeExpr(r, scope);
  const seen = new Set<string>();
  for (let i = 0; i < definition.memberCount; i++) {
    const at = r.pos;
    const nameBytes = r.name();
    const name = utf8.decode(nameBytes);
    const key = Array.from(nameBytes).join(",");
    if (seen.has(key)) {
      throw typeLayoutError(
        definition.kind === "struct" ? "duplicate struct field name" : "duplicate enum variant name",
        at,
      );
    }
    seen.add(key);
    const discriminant = definition.kind === "enum" ? r.u128() : undefined;
    const member: Member = { name, nameBytes, discriminant, type: parseTypeExpr(r, scope) };
    definition.members.push(member);
  }
  if (r.remaining !== 0) throw typeLayoutError("definition record has trailing or missing bytes", r.pos);
}

function readInstance(blob: Uint8Array, le: boolean, record: RawRecord, scope: ExprScope): Instance {
  const r = new BlobReader(blob, le, record.start, record.end);
  const expr = parseTypeExpr(r, scope);
  const sizeAt = r.pos;
  const size = r.u64Number();
  if (!Number.isFinite(size)) throw typeLayoutError("instance size exceeds 2^53-1", sizeAt);
  const alignment = r.u32();
  if (!isPowerOfTwo(alignment)) throw typeLayoutError("instance alignment is not a power of two", r.pos - 4);
  let facts = 0;
  if (expr.kind === "array") facts = 1;
  else if (expr.kind === "apply") {
    facts = expr.definition.memberCount + (expr.definition.kind === "enum" ? 1 : 0);
  }
  if (r.remaining !== facts * 8) {
    throw typeLayoutError("instance record has trailing or missing layout facts", r.pos);
  }
  const words: number[] = [];
  for (let i = 0; i < facts; i++) words.push(r.u64Number());
  const isEnum = expr.kind === "apply" && expr.definition.kind === "enum";
  return {
    offset: record.offset,
    position: record.start - 4,
    expr,
    key: exprKey(expr),
    size,
    alignment,
    stride: expr.kind === "array" ? words[0] : undefined,
    fieldOffsets: expr.kind === "apply" && !isEnum ? words : undefined,
    tagOffset: isEnum ? words[0] : undefined,
    payloadOffsets: isEnum ? words.slice(1) : undefined,
  };
}

/** Parses and checks a TypeLayout blob; every failure is a TYPE_LAYOUT error at its blob position. */
export function parseTypeLayout(blob: Uint8Array, endian: string): ParsedTypeLayout {
  const le = endian === "little";
  if (!(blob instanceof Uint8Array) || blob.length < 8)
    throw typeLayoutError("TypeLayout header is truncated", 0);
  const dv = new DataView(blob.buffer, blob.byteOffset, blob.byteLength);
  const d = dv.getUint32(0, le);
  const rootOffset = dv.getUint32(4, le);
  if (8 + d > blob.length) throw typeLayoutError("definition section extends beyond the blob", 0);
  const definitionRecords = splitRecords(blob, le, 8, 8 + d);
  const instanceRecords = splitRecords(blob, le, 8 + d, blob.length);
  if (instanceRecords.length === 0) throw typeLayoutError("instance section is empty", 8 + d);

  const heads = readDefinitionHeads(blob, le, definitionRecords);
  const definitionsByOffset = new Map(heads.map(([definition]) => [definition.offset, definition]));
  const definitionAt = (offset: number): Definition | undefined => definitionsByOffset.get(offset);
  for (const [definition, reader] of heads) readMembers(definition, reader, definitionAt);

  const scope: ExprScope = { params: [], inDefinition: false, definitionAt };
  const instances: Instance[] = [];
  const instancesByKey = new Map<string, Instance>();
  for (const record of instanceRecords) {
    const instance = readInstance(blob, le, record, scope);
    const previous = instances[instances.length - 1];
    if (instancesByKey.has(instance.key)) {
      throw typeLayoutError("duplicate concrete instance expression", instance.position);
    }
    if (previous !== undefined && compareExpr(previous.expr, instance.expr) >= 0) {
      throw typeLayoutError("instance expressions are not strictly increasing", instance.position);
    }
    instances.push(instance);
    instancesByKey.set(instance.key, instance);
  }
  const instancesByOffset = new Map(instances.map((i) => [i.offset, i]));
  const root = instancesByOffset.get(rootOffset);
  if (root === undefined) throw typeLayoutError("root instance offset is not a record boundary", 4);
  checkInstances(instances, instancesByKey);
  return Object.freeze({
    definitions: heads.map(([definition]) => definition),
    definitionsByOffset,
    instances,
    instancesByOffset,
    instancesByKey,
    root,
  });
}
