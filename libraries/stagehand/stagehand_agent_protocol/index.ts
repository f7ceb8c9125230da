export {
  DocumentKind,
  MAX_DOCUMENT_NODES,
  MAX_DOCUMENT_DEPTH,
  MAX_EXACT_INTEGER,
  MIN_SIGNED_64,
  MAX_UNSIGNED_64,
  documentErrors,
  documentError,
  checkDocumentSize,
  checkDocumentNode,
  checkDocumentChild,
  checkDocumentChildren,
} from "./src/document";
export type { DocumentKindCode, DocumentErrorName, DocumentNodeShape } from "./src/document";
