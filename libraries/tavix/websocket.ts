import { TavixError, TavixRangeError, TavixTransportClosedError, TavixTypeError } from "./errors";
import type { TavixTransport, TransportReservation } from "./transport";

/** Close code sent when the peer broke the protocol. */
export const PROTOCOL_FAILURE_CLOSE_CODE = 4002;
export const PROTOCOL_FAILURE_CLOSE_REASON = "Tavix protocol failure";
/** WebSocket ready states the transport looks at. */
const CONNECTING = 0;
const OPEN = 1;

/** The part of a WebSocket the transport uses; the browser's WebSocket has it. */
export interface WebSocketLike {
  binaryType: string;
  readonly readyState: number;
  send(data: Uint8Array): void;
  close(code?: number, reason?: string): void;
  addEventListener(type: "message", listener: (event: { readonly data: unknown }) => void): void;
  addEventListener(type: "error", listener: (event: unknown) => void): void;
  addEventListener(
    type: "close",
    listener: (event: { readonly code: number; readonly reason: string }) => void,
  ): void;
}

function closedMessage(code: number, reason: string): string {
  return reason === ""
    ? `Tavix WebSocket transport closed (code ${code})`
    : `Tavix WebSocket transport closed (code ${code}: ${reason})`;
}

function immediateBytes(data: unknown): Uint8Array | undefined {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return undefined;
}

async function convert(data: unknown): Promise<Uint8Array> {
  const bytes = immediateBytes(data);
  if (bytes) return bytes;
  if (typeof Blob !== "undefined" && data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  throw new TavixTypeError("TEXT_MESSAGE", "Tavix WebSocket accepts binary messages only");
}

/** Carries Tavix frames over an open WebSocket: one binary message is exactly one frame. */
export class TavixWebSocketTransport implements TavixTransport {
  readonly #socket: WebSocketLike;
  #receiver: ((frame: Uint8Array) => void) | undefined;
  #closeReceiver: ((error: unknown) => void) | undefined;
  #endError: Error | undefined;
  /** Messages still being converted, in arrival order. */
  #chain: Promise<void> = Promise.resolve();
  #queued = 0;

  constructor(socket: WebSocketLike) {
    this.#socket = socket;
    socket.binaryType = "arraybuffer";
    socket.addEventListener("message", (event) => this.#message(event.data));
    socket.addEventListener("error", () =>
      this.#end(new TavixTransportClosedError("Tavix WebSocket transport failed")),
    );
    socket.addEventListener("close", (event) =>
      this.#end(new TavixTransportClosedError(closedMessage(event.code, event.reason))),
    );
  }

  /** The error that ended the transport, if it ended. */
  get endError(): Error | undefined {
    return this.#endError;
  }

  setReceiver(receive: (frame: Uint8Array) => void): void {
    this.#receiver = receive;
  }

  setCloseReceiver(closed: (error: unknown) => void): void {
    this.#closeReceiver = closed;
    const ended = this.#endError;
    if (ended) queueMicrotask(() => closed(ended));
  }

  reserve(size: number): TransportReservation {
    if (!Number.isSafeInteger(size) || size < 0) {
      throw new TavixRangeError("RESERVATION_CAPACITY", "Tavix WebSocket reservation capacity is invalid");
    }
    const bytes = new Uint8Array(size);
    let finished = false;
    return Object.freeze({
      bytes,
      commit: (length: number): void => {
        if (finished) {
          throw new TavixError("RESERVATION_FINISHED", "Tavix WebSocket reservation was already finished");
        }
        if (!Number.isSafeInteger(length) || length < 0 || length > size) {
          throw new TavixRangeError("COMMIT_LENGTH", "Tavix WebSocket commit exceeds its reservation");
        }
        finished = true;
        if (this.#endError) throw this.#endError;
        if (this.#socket.readyState !== OPEN) {
          const error = new TavixTransportClosedError("Tavix WebSocket is not open");
          this.#end(error);
          throw error;
        }
        this.#socket.send(length === size ? bytes : bytes.subarray(0, length));
      },
      abort: (): void => {
        finished = true;
      },
    });
  }

  terminate(error: unknown): void {
    this.#end(error instanceof Error ? error : new TavixError("TERMINATED", String(error)));
    const state = this.#socket.readyState;
    if (state === CONNECTING || state === OPEN) {
      this.#socket.close(PROTOCOL_FAILURE_CLOSE_CODE, PROTOCOL_FAILURE_CLOSE_REASON);
    }
  }

  #message(data: unknown): void {
    if (this.#endError) return;
    const bytes = this.#queued === 0 ? immediateBytes(data) : undefined;
    if (bytes) {
      this.#deliver(bytes);
      return;
    }
    this.#queued++;
    this.#chain = this.#chain
      .then(() => convert(data))
      .then(
        (converted) => this.#deliver(converted),
        (error: unknown) => this.terminate(error),
      )
      .finally(() => {
        this.#queued--;
      });
  }

  #deliver(bytes: Uint8Array): void {
    if (this.#endError) return;
    try {
      const receive = this.#receiver;
      if (!receive) {
        throw new TavixError("NO_RECEIVER", "Tavix WebSocket received a frame before a client was attached");
      }
      receive(bytes);
    } catch (error) {
      this.terminate(error);
    }
  }

  #end(error: Error): void {
    if (this.#endError) return;
    this.#endError = error;
    this.#closeReceiver?.(error);
  }
}
