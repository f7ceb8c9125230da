import { err } from "./checks";
import type { ByteViews } from "../compiler/types";

export interface ByteWindow {
  readonly bytes: Uint8Array;
  readonly dv: DataView;
}

function isUnstable(buffer: ArrayBufferLike): boolean {
  if (typeof SharedArrayBuffer !== "undefined" && buffer instanceof SharedArrayBuffer) return true;
  return (buffer as { resizable?: boolean }).resizable === true;
}

function checkStable(buffer: ArrayBufferLike, allowUnstable: boolean): void {
  if (!allowUnstable && isUnstable(buffer)) {
    throw err(
      "UNSUPPORTED_BUFFER",
      "checked parsing rejects shared or resizable backing stores unless allowUnstableBuffer is explicit",
    );
  }
}

/** A byte array and a data view of the same window of the input. */
export function byteWindow(input: unknown, checked: boolean, allowUnstable: boolean): ByteWindow {
  let bytes: Uint8Array;
  if (input instanceof Uint8Array) bytes = input;
  else if (input instanceof ArrayBuffer) bytes = new Uint8Array(input);
  else if (input instanceof DataView)
    bytes = new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  else if (typeof SharedArrayBuffer !== "undefined" && input instanceof SharedArrayBuffer)
    bytes = new Uint8Array(input);
  else throw err("INPUT", "expected ArrayBuffer, Uint8Array, or DataView");
  if (checked) checkStable(bytes.buffer, allowUnstable);
  const dv =
    input instanceof DataView ? input : new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { bytes, dv };
}

/** The pair of a "Views" operation, checked to describe one exact window. */
export function viewsWindow(views: ByteViews, checked: boolean, allowUnstable: boolean): ByteWindow {
  const { bytes, dataView } = (views ?? {}) as Partial<ByteViews>;
  if (
    !(bytes instanceof Uint8Array) ||
    !(dataView instanceof DataView) ||
    bytes.buffer !== dataView.buffer ||
    bytes.byteOffset !== dataView.byteOffset ||
    bytes.byteLength !== dataView.byteLength
  ) {
    throw err("INPUT", "ByteViews must describe the same exact byte window");
  }
  if (checked) checkStable(bytes.buffer, allowUnstable);
  return { bytes, dv: dataView };
}
