import { typeLayoutError } from "../errors";
import { smallBigInt, type BlobReader } from "./BlobReader";
import type { ConstExpr, Definition, TypeArg, TypeExpr } from "./types";

const MAX_NESTING = 128;
const MAX_ULEB_BYTES = 19;
export const USIZE = 7;

/** Bit width of each const type; types 8..13 are signed. */
export const CONST_BITS = [1, 32, 8, 16, 32, 64, 128, 64, 8, 16, 32, 64, 128, 64] as const;

export function isValidIntrinsic(code: number): boolean {
  return (
    (code >= 0 && code <= 14) ||
    (code >= 16 && code <= 29) ||
    (code >= 32 && code <= 45) ||
    (code >= 48 && code <= 61) ||
    (code >= 64 && code <= 72)
  );
}

/** The parameters visible to an expression: a definition's, or none for a concrete instance. */
export interface ExprScope {
  readonly params: readonly number[];
  readonly inDefinition: boolean;
  readonly definitionAt: (offset: number) => Definition | undefined;
}

function uleb128(r: BlobReader): bigint {
  const start = r.pos;
  // Most constants fit one or two bytes: read those as numbers.
  const first = r.u8();
  if ((first & 0x80) === 0) return smallBigInt(first);
  const second = r.u8();
  if ((second & 0x80) === 0) {
    if (second === 0) throw typeLayoutError("non-canonical ULEB128", start);
    return smallBigInt((first & 0x7f) | (second << 7));
  }
  r.pos = start;
  let value = 0n;
  let shift = 0n;
  for (let count = 1; ; count++) {
    if (count > MAX_ULEB_BYTES) throw typeLayoutError("ULEB128 exceeds 128 bits", start);
    const byte = r.u8();
    value |= BigInt(byte & 0x7f) << shift;
    shift += 7n;
    if ((byte & 0x80) === 0) {
      if (count > 1 && byte === 0) throw typeLayoutError("non-canonical ULEB128", start);
      break;
    }
  }
  if (value >> 128n !== 0n) throw typeLayoutError("ULEB128 exceeds 128 bits", start);
  return value;
}

function checkConstValue(type: number, raw: bigint, at: number): bigint {
  const bits = BigInt(CONST_BITS[type] ?? 0);
  if (type === 0) {
    if (raw > 1n) throw typeLayoutError("bool const is not zero or one", at);
    return raw;
  }
  if (type >= 8) {
    const value = (raw >> 1n) ^ -(raw & 1n);
    const half = 1n << (bits - 1n);
    if (value < -half || value >= half) throw typeLayoutError("signed const value is out of range", at);
    return value;
  }
  if (raw >> bits !== 0n) throw typeLayoutError("unsigned const value is out of range", at);
  if (type === 1 && (raw > 0x10ffffn || (raw >= 0xd800n && raw <= 0xdfffn))) {
    throw typeLayoutError("char const is not a Unicode scalar value", at);
  }
  return raw;
}

export function parseConstExpr(r: BlobReader, scope: ExprScope, expected: number): ConstExpr {
  const at = r.pos;
  const first = r.u8();
  if (first === 195) {
    const index = r.u8();
    if (!scope.inDefinition || scope.params[index] !== expected + 1) {
      throw typeLayoutError("invalid indexed const parameter", at);
    }
    return { kind: "const-param", index };
  }
  if (first === 196) {
    const type = r.u8();
    if (type !== expected || type > 13)
      throw typeLayoutError("const literal has the wrong declared type", at);
    return { kind: "literal", type, value: checkConstValue(type, uleb128(r), at) };
  }
  throw typeLayoutError("expected a const parameter or concrete const value", at);
}

export function parseTypeExpr(r: BlobReader, scope: ExprScope, depth = 0): TypeExpr {
  const at = r.pos;
  if (depth >= MAX_NESTING) throw typeLayoutError("type expression nesting exceeds 128", at);
  const b = r.u8();
  if (b <= 127) {
    const offset = r.u32();
    const definition = scope.definitionAt(offset);
    if (definition === undefined)
      throw typeLayoutError("application definition offset is not a record boundary", at);
    if (definition.params.length !== b) {
      throw typeLayoutError("application argument count does not match definition", at);
    }
    const args: TypeArg[] = definition.params.map((param) =>
      param === 0 ? parseTypeExpr(r, scope, depth + 1) : parseConstExpr(r, scope, param - 1),
    );
    return { kind: "apply", definition, args };
  }
  if (b <= 191) {
    const code = b - 128;
    if (!isValidIntrinsic(code)) throw typeLayoutError("reserved compact intrinsic code", at);
    return { kind: "intrinsic", code };
  }
  if (b === 192) {
    const index = r.u8();
    if (!scope.inDefinition || scope.params[index] !== 0)
      throw typeLayoutError("invalid indexed type parameter", at);
    return { kind: "type-param", index };
  }
  if (b === 193) {
    const length = parseConstExpr(r, scope, USIZE);
    return { kind: "array", length, element: parseTypeExpr(r, scope, depth + 1) };
  }
  if (b === 194) {
    const code = r.u16();
    if (!isValidIntrinsic(code)) throw typeLayoutError("reserved extended intrinsic code", at);
    return { kind: "intrinsic", code };
  }
  throw typeLayoutError("reserved or misplaced type expression byte", at);
}

/** A canonical text key of an expression, used to find its instance. */
export function exprKey(e: TypeArg): string {
  switch (e.kind) {
    case "intrinsic":
      return `#${e.code}`;
    case "type-param":
      return `$${e.index}`;
    case "const-param":
      return `$$${e.index}`;
    case "literal":
      return `${e.value}:${e.type}`;
    case "array":
      return `[${exprKey(e.element)}; ${exprKey(e.length)}]`;
    case "apply":
      return e.args.length === 0
        ? e.definition.name
        : `${e.definition.name}<${e.args.map(exprKey).join(", ")}>`;
  }
}

function compareBytes(a: Uint8Array, b: Uint8Array): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return (a[i] as number) - (b[i] as number);
  return a.length - b.length;
}

export { compareBytes };

const TYPE_RANK = { intrinsic: 0, "type-param": 1, array: 2, apply: 3 } as const;

function compareBig(a: bigint, b: bigint): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function compareArg(a: TypeArg, b: TypeArg): number {
  const aConst = a.kind === "const-param" || a.kind === "literal";
  const bConst = b.kind === "const-param" || b.kind === "literal";
  if (aConst !== bConst) return aConst ? 1 : -1;
  if (aConst && bConst) return compareConst(a as ConstExpr, b as ConstExpr);
  return compareExpr(a as TypeExpr, b as TypeExpr);
}

function compareConst(a: ConstExpr, b: ConstExpr): number {
  if (a.kind !== b.kind) return a.kind === "const-param" ? -1 : 1;
  if (a.kind === "const-param" && b.kind === "const-param") return a.index - b.index;
  const la = a as Extract<ConstExpr, { kind: "literal" }>;
  const lb = b as Extract<ConstExpr, { kind: "literal" }>;
  if (la.type !== lb.type) return la.type - lb.type;
  return compareBig(BigInt.asUintN(128, la.value), BigInt.asUintN(128, lb.value));
}

/** The blob's expression order: intrinsic < type parameter < fixed array < application. */
export function compareExpr(a: TypeExpr, b: TypeExpr): number {
  if (a.kind !== b.kind) return TYPE_RANK[a.kind] - TYPE_RANK[b.kind];
  switch (a.kind) {
    case "intrinsic":
      return a.code - (b as typeof a).code;
    case "type-param":
      return a.index - (b as typeof a).index;
    case "array": {
      const other = b as typeof a;
      return compareConst(a.length, other.length) || compareExpr(a.element, other.element);
    }
    case "apply": {
      const other = b as typeof a;
      const byName = compareBytes(a.definition.nameBytes, other.definition.nameBytes);
      if (byName !== 0) return byName;
      if (a.args.length !== other.args.length) return a.args.length - other.args.length;
      for (let i = 0; i < a.args.length; i++) {
        const c = compareArg(a.args[i] as TypeArg, other.args[i] as TypeArg);
        if (c !== 0) return c;
      }
      return 0;
    }
  }
}

/** Replaces the parameters of a definition's member type by an application's arguments. */
export function substitute(e: TypeExpr, args: readonly TypeArg[]): TypeArg {
  switch (e.kind) {
    case "type-param":
      return args[e.index] as TypeArg;
    case "array": {
      const length = e.length.kind === "const-param" ? (args[e.length.index] as ConstExpr) : e.length;
      return { kind: "array", length, element: substitute(e.element, args) as TypeExpr };
    }
    case "apply":
      return {
        kind: "apply",
        definition: e.definition,
        args: e.args.map((a) =>
          a.kind === "const-param"
            ? (args[a.index] as TypeArg)
            : a.kind === "literal"
              ? a
              : substitute(a, args),
        ),
      };
    default:
      return e;
  }
}
