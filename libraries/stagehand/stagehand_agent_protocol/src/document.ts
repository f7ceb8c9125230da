// The agent document: one value tree flattened into nodes in preorder. These are the protocol's rules
// (kinds, limits, what a well-formed node is and the texts of every failure); the conversions between
// values and nodes live with whoever speaks the protocol.

/** Node kinds. */
export const DocumentKind = {
  null: 0,
  boolean: 1,
  signed: 2,
  unsigned: 3,
  number: 4,
  string: 5,
  array: 6,
  object: 7,
} as const;

export type DocumentKindCode = (typeof DocumentKind)[keyof typeof DocumentKind];

/** Both directions refuse documents beyond these. */
export const MAX_DOCUMENT_NODES = 16_384;
export const MAX_DOCUMENT_DEPTH = 64;

/** Integers a JavaScript number holds exactly: ±(2^53 − 1). */
export const MAX_EXACT_INTEGER = 9_007_199_254_740_991n;
export const MIN_SIGNED_64 = -(1n << 63n);
export const MAX_UNSIGNED_64 = (1n << 64n) - 1n;

/** Every failure text, with the class of error it is raised as. */
export const documentErrors = {
  limits: { text: "Document exceeds its limits", type: "RangeError" },
  integerRange: { text: "Integer exceeds 64 bits", type: "RangeError" },
  notFinite: { text: "Expected a finite number", type: "RangeError" },
  unsupported: { text: "Unsupported document value", type: "TypeError" },
  cyclic: { text: "Cyclic document", type: "TypeError" },
  size: { text: "Invalid document size", type: "RangeError" },
  trailing: { text: "Trailing document nodes", type: "RangeError" },
  depth: { text: "Invalid document depth", type: "RangeError" },
  node: { text: "Invalid document node", type: "RangeError" },
  scalarChildren: { text: "Scalar has children", type: "RangeError" },
  scalar: { text: "Invalid scalar", type: "RangeError" },
  kind: { text: "Invalid document kind", type: "TypeError" },
  child: { text: "Invalid document child", type: "RangeError" },
  children: { text: "Invalid document children", type: "TypeError" },
  readOnly: { text: "Document views are read-only", type: "TypeError" },
} as const satisfies Record<string, { text: string; type: "RangeError" | "TypeError" }>;

export type DocumentErrorName = keyof typeof documentErrors;

/** The error to throw for one failure, of its own class. */
export function documentError(name: DocumentErrorName): RangeError | TypeError {
  const { text, type } = documentErrors[name];
  return type === "RangeError" ? new RangeError(text) : new TypeError(text);
}

/** The numeric fields of a node that the checks read; texts stay with the caller. */
export interface DocumentNodeShape {
  readonly unsigned: bigint;
  readonly number: number;
  readonly kind: number;
  readonly end: number;
  readonly length: number;
  readonly reserved: number;
}

/** The whole-document checks: a node count within the limit and a root that spans every node. */
export function checkDocumentSize(count: number, rootEnd: number | undefined): void {
  if (count === 0 || count > MAX_DOCUMENT_NODES) throw documentError("size");
  if (rootEnd !== count) throw documentError("trailing");
}

/** Checks node `index` of `count` nodes, reached at `depth`, before its value is read. */
export function checkDocumentNode(
  node: DocumentNodeShape,
  index: number,
  count: number,
  depth: number,
): void {
  if (depth > MAX_DOCUMENT_DEPTH) throw documentError("depth");
  if (node.end <= index || node.end > count || node.reserved !== 0) throw documentError("node");
  const kind = node.kind;
  if (kind < DocumentKind.array) {
    if (node.end !== index + 1 || node.length !== 0) throw documentError("scalarChildren");
    if (kind === DocumentKind.boolean && node.unsigned > 1n) throw documentError("scalar");
    if (kind === DocumentKind.number && !Number.isFinite(node.number)) throw documentError("scalar");
  } else if (kind !== DocumentKind.array && kind !== DocumentKind.object) {
    throw documentError("kind");
  }
}

/** A child starting at `at` must end after itself and inside its container. */
export function checkDocumentChild(childEnd: number, at: number, containerEnd: number): void {
  if (childEnd <= at || childEnd > containerEnd) throw documentError("child");
}

/** The walked children must be as many as the container declares, and object names distinct. */
export function checkDocumentChildren(walked: number, declared: number, distinctNames: boolean): void {
  if (walked !== declared || !distinctNames) throw documentError("children");
}
