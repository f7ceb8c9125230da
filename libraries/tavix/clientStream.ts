import { TavixError } from "./errors";
import { FrameKind } from "./frame";

/** Size of the byte position in front of every upload chunk. */
const POSITION_BYTES = 8;
const U64_MAX = (1n << 64n) - 1n;

/** What an upload needs of its client: send one frame as a request answered by an empty Response. */
export interface UploadHost {
  sendUploadFrame(kind: number, handle: bigint, body: Uint8Array): Promise<void>;
}

type UploadState = "open" | "awaiting" | "closed";

function busy(): TavixError {
  return new TavixError("UPLOAD_BUSY", "client stream is closed or awaiting acknowledgement");
}

/** An upload to the server, one acknowledged chunk at a time. */
export class TavixClientStream {
  readonly maximumChunkBytes: number;
  readonly #host: UploadHost;
  readonly #handle: bigint;
  #state: UploadState = "open";
  #bytesWritten = 0;

  constructor(host: UploadHost, handle: bigint, maximumChunkBytes: number) {
    if (typeof handle !== "bigint" || handle < 1n || handle > U64_MAX) {
      throw new TavixError("UPLOAD_HANDLE", "invalid client stream handle");
    }
    if (!Number.isSafeInteger(maximumChunkBytes) || maximumChunkBytes < 1) {
      throw new TavixError("UPLOAD_CHUNK", "invalid client stream chunk size");
    }
    this.#host = host;
    this.#handle = handle;
    this.maximumChunkBytes = maximumChunkBytes;
  }

  get bytesWritten(): number {
    return this.#bytesWritten;
  }

  /** Sends one chunk and waits for its acknowledgement; a failure closes the stream. */
  async write(chunk: Uint8Array): Promise<void> {
    if (this.#state !== "open") throw busy();
    if (chunk.byteLength < 1 || chunk.byteLength > this.maximumChunkBytes) {
      throw new TavixError("UPLOAD_CHUNK", "invalid client stream chunk size");
    }
    const body = new Uint8Array(POSITION_BYTES + chunk.byteLength);
    new DataView(body.buffer).setBigUint64(0, BigInt(this.#bytesWritten), true);
    body.set(chunk, POSITION_BYTES);
    this.#state = "awaiting";
    try {
      await this.#host.sendUploadFrame(FrameKind.ClientStreamData, this.#handle, body);
    } catch (error) {
      this.#state = "closed";
      throw error;
    }
    this.#bytesWritten += chunk.byteLength;
    if (this.#state === "awaiting") this.#state = "open";
  }

  /** Ends the upload once the last chunk was acknowledged. */
  close(): Promise<void> {
    if (this.#state !== "open") return Promise.reject(busy());
    this.#state = "closed";
    return this.#host.sendUploadFrame(FrameKind.ClientStreamEnd, this.#handle, new Uint8Array(0));
  }

  /** Abandons the upload. */
  cancel(): Promise<void> {
    if (this.#state === "closed") return Promise.resolve();
    this.#state = "closed";
    return this.#host.sendUploadFrame(FrameKind.ClientStreamCancel, this.#handle, new Uint8Array(0));
  }
}
