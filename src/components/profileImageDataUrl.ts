import { generatedAvatarUrl } from "./generatedAvatarUrl";

/** Bytes turned into text per step: spreading more arguments than this into one call can overflow the stack. */
export const BASE64_SLICE_BYTES = 32_768;

/** A stored profile picture as a PNG data URL, or the generated avatar of `name` without one. */
export function profileImageDataUrl(bytes: Uint8Array | null | undefined, name?: string | null): string {
  if (!bytes || bytes.length === 0) return generatedAvatarUrl(name);
  let binary = "";
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + BASE64_SLICE_BYTES));
  }
  return `data:image/png;base64,${btoa(binary)}`;
}
