/** A type expression of a TypeLayout blob. */
export type TypeExpr =
  | { readonly kind: "intrinsic"; readonly code: number }
  | { readonly kind: "type-param"; readonly index: number }
  | { readonly kind: "array"; readonly length: ConstExpr; readonly element: TypeExpr }
  | { readonly kind: "apply"; readonly definition: Definition; readonly args: readonly TypeArg[] };

export type ConstExpr =
  | { readonly kind: "const-param"; readonly index: number }
  | { readonly kind: "literal"; readonly type: number; readonly value: bigint };

export type TypeArg = TypeExpr | ConstExpr;

export interface Member {
  readonly name: string;
  readonly nameBytes: Uint8Array;
  /** Enum members only: the stored 128-bit two's-complement value. */
  readonly discriminant: bigint | undefined;
  readonly type: TypeExpr;
}

export interface Definition {
  /** Offset of the record's length word in the definition section. */
  readonly offset: number;
  readonly name: string;
  readonly nameBytes: Uint8Array;
  /** One entry per parameter: 0 = type parameter, 1..14 = const parameter of const type (entry - 1). */
  readonly params: readonly number[];
  readonly kind: "struct" | "enum";
  readonly memberCount: number;
  tag: TypeExpr | undefined;
  members: Member[];
}

export interface Instance {
  /** Offset of the record's length word in the instance section. */
  readonly offset: number;
  /** Blob position of the record, for errors. */
  readonly position: number;
  readonly expr: TypeExpr;
  readonly key: string;
  readonly size: number;
  readonly alignment: number;
  readonly stride: number | undefined;
  readonly fieldOffsets: readonly number[] | undefined;
  readonly tagOffset: number | undefined;
  readonly payloadOffsets: readonly number[] | undefined;
}

/** A checked TypeLayout blob. */
export interface ParsedTypeLayout {
  readonly definitions: readonly Definition[];
  readonly definitionsByOffset: ReadonlyMap<number, Definition>;
  readonly instances: readonly Instance[];
  readonly instancesByOffset: ReadonlyMap<number, Instance>;
  readonly instancesByKey: ReadonlyMap<string, Instance>;
  readonly root: Instance;
}
