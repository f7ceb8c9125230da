import { ClosedStreamIds } from "./closedStreams";
import { decodeErrorBody, resourceCodec, RESOURCE_BODY_BYTES, voidCodec } from "./codec";
import { raiseAsync, TavixError } from "./errors";
import {
  FrameKind,
  readFrame,
  readFrameUnchecked,
  requestIdOf,
  resourceIdOf,
  returnedResourceOf,
  ReturnedResourceKind,
  type FrameHeader,
} from "./frame";
import type { Custody, PendingRequest } from "./pendingRequest";
import type { RequestAction } from "./requestState";
import type { RequestSlot, RequestSlots } from "./requestSlots";
import { TavixRemoteObject, type RemoteObjectHost } from "./remoteObject";
import { TavixStream, type StreamHost } from "./stream";

export interface RouterContext {
  readonly host: StreamHost &
    RemoteObjectHost & {
      readonly closeError: unknown;
      readonly maximumMessageBytes: number;
      readonly subscriptionWindow: number;
    };
  readonly slots: RequestSlots<PendingRequest>;
  readonly checked: boolean;
  readonly onProtocolError: ((error: unknown) => void) | undefined;
  decode(index: number, body: Uint8Array): unknown;
  release(custody: Custody): Promise<void>;
  settle(request: PendingRequest, action: RequestAction): void;
  fail(error: unknown): void;
}

type PendingSlot = RequestSlot<PendingRequest> & { request: PendingRequest };

function protocolError(code: string, message: string): TavixError {
  return new TavixError(code, message);
}

/** Routes received frames to pending requests and open streams. */
export class ResponseRouter {
  readonly #context: RouterContext;
  readonly #open = new Map<bigint, TavixStream<unknown>>();
  readonly #closed = new ClosedStreamIds();

  constructor(context: RouterContext) {
    this.#context = context;
  }

  /** Handles one frame; a protocol failure closes the client and is thrown back to the transport. */
  receive(frame: Uint8Array): void {
    if (this.#context.host.closeError !== undefined) return;
    try {
      this.#route(frame);
    } catch (error) {
      this.#context.fail(error);
      throw error;
    }
  }

  /** Forgets a stream and remembers its id as closed. */
  forgetStream(id: bigint): TavixStream<unknown> | undefined {
    const stream = this.#open.get(id);
    this.#open.delete(id);
    this.#closed.remember(id);
    return stream;
  }

  disconnectStreams(error: unknown): void {
    const streams = [...this.#open.values()];
    for (const stream of streams) this.forgetStream(stream.id);
    for (const stream of streams) stream.disconnect(error);
  }

  #route(frame: Uint8Array): void {
    const { header, body } = this.#context.checked
      ? readFrame(frame, this.#context.host.maximumMessageBytes)
      : readFrameUnchecked(frame);
    switch (header.kind) {
      case FrameKind.Response:
        return this.#response(header, body);
      case FrameKind.Error:
        return this.#error(header, body);
      case FrameKind.StreamItem:
      case FrameKind.StreamEnd:
      case FrameKind.StreamError:
        return this.#streamFrame(header, body);
      default:
        throw protocolError("UNEXPECTED_FRAME", `Tavix client received unexpected frame kind ${header.kind}`);
    }
  }

  #response(header: FrameHeader, body: Uint8Array): void {
    if (requestIdOf(header) === 0n) {
      if (returnedResourceOf(header) !== ReturnedResourceKind.None) {
        throw protocolError("CONTROL_RESOURCE", "Tavix control acknowledgement acquired a resource");
      }
      voidCodec.parse(body);
      return;
    }
    const kind = returnedResourceOf(header);
    const id = resourceIdOf(header);
    if (kind === ReturnedResourceKind.Object) {
      if (body.byteLength !== RESOURCE_BODY_BYTES || resourceCodec.parse(body) !== id) {
        throw protocolError("OBJECT_BODY", "Tavix object body does not match its returned resource");
      }
    }
    const custody: Custody | undefined =
      kind === ReturnedResourceKind.None
        ? undefined
        : { kind: kind === ReturnedResourceKind.Stream ? "stream" : "object", id };
    // Releasing the resource of a refused or stale answer would cancel the open stream of that id.
    if (custody?.kind === "stream" && this.#open.has(id)) {
      throw protocolError("STREAM_REUSED", "Tavix response reused a stream resource");
    }
    const slot = this.#correlate(header, custody);
    if (!slot) return;
    const request = slot.request;
    const expectation = request.expectation;
    if (expectation.kind === "stream" && custody?.kind === "stream" && this.#closed.has(id)) {
      throw protocolError("STREAM_REUSED", "Tavix response reused a stream resource");
    }
    this.#context.slots.retire(slot);
    request.custody = custody;
    const { settle } = this.#context;
    const declared =
      expectation.kind === "stream" ? "stream" : expectation.kind === "object" ? "object" : undefined;
    if (custody?.kind !== declared) {
      const message =
        expectation.kind === "stream"
          ? "Tavix stream response omitted typed stream metadata"
          : expectation.kind === "acknowledgement"
            ? "invalid stream acknowledgement"
            : "Tavix response resource kind does not match the declared result";
      settle(request, { type: "fail", error: new TavixError("RESOURCE_KIND", message) });
      return;
    }
    try {
      settle(request, { type: "reply", value: this.#value(request, id, body) });
    } catch (error) {
      settle(request, { type: "fail", error });
    }
  }

  #value(request: PendingRequest, id: bigint, body: Uint8Array): unknown {
    const expectation = request.expectation;
    const host = this.#context.host;
    switch (expectation.kind) {
      case "decoder":
        return this.#context.decode(expectation.index, body);
      case "codec":
        return expectation.parser.parse(body);
      case "object":
        return new TavixRemoteObject(host, id);
      case "acknowledgement":
        if (body.byteLength !== 0) throw new TavixError("UPLOAD_ACK", "invalid stream acknowledgement");
        return undefined;
      case "stream": {
        const stream = new TavixStream(
          host,
          id,
          expectation.item,
          expectation.eventSubscription,
          host.subscriptionWindow,
        );
        this.#open.set(id, stream);
        return Object.freeze({ initial: expectation.initial.parse(body), stream });
      }
    }
  }

  /** The pending request a Response or Error answers; stale answers give nothing and release their resource. */
  #correlate(header: FrameHeader, custody: Custody | undefined): PendingSlot | undefined {
    const release = (): void => {
      if (custody) this.#context.release(custody).catch((error: unknown) => this.#context.fail(error));
    };
    let correlation;
    try {
      correlation = this.#context.slots.correlate(header.requestSlot, header.requestGeneration);
    } catch (error) {
      release();
      throw error;
    }
    if (correlation.kind === "stale") {
      release();
      return undefined;
    }
    return correlation.slot;
  }

  #error(header: FrameHeader, body: Uint8Array): void {
    let error: unknown;
    try {
      error = decodeErrorBody(body);
    } catch (decoding) {
      error = decoding;
    }
    if (requestIdOf(header) === 0n) {
      const report = this.#context.onProtocolError;
      if (!report) {
        raiseAsync(error);
        return;
      }
      try {
        report(error);
      } catch (thrown) {
        raiseAsync(thrown);
      }
      return;
    }
    const slot = this.#correlate(header, undefined);
    if (!slot) return;
    const request = slot.request;
    this.#context.slots.retire(slot);
    this.#context.settle(request, { type: "fail", error });
  }

  #streamFrame(header: FrameHeader, body: Uint8Array): void {
    const id = resourceIdOf(header);
    const sequence = requestIdOf(header);
    const stream = this.#open.get(id);
    if (header.kind === FrameKind.StreamItem) {
      if (stream) stream.receiveItem(sequence, body);
      else if (!this.#closed.has(id)) {
        throw protocolError("UNKNOWN_STREAM", "Tavix stream item references an unknown stream");
      }
      return;
    }
    if (!stream) return;
    this.forgetStream(id);
    if (header.kind === FrameKind.StreamEnd) stream.receiveEnd(sequence);
    else stream.receiveError(sequence, body);
  }
}
