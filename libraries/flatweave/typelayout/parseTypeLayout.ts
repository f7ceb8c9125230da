import { typeLayoutError } from "../errors";

export interface ParsedTypeLayout {
  readonly root: unknown;
}

export function parseTypeLayout(_bytes: Uint8Array, _endian: string): ParsedTypeLayout {
  throw typeLayoutError("TypeLayout blobs are not read yet");
}
