import type { ArgumentCodec } from "./argumentCodec";
import { isU32 } from "./canonical";
import { TavixClientStream } from "./clientStream";
import type { BodyParser, BodyWriter } from "./codec";
import { connectClient, type TavixManifest } from "./connect";
import { sendControlFrame, type ControlFrame } from "./controlFrame";
import { TavixAggregateError, TavixError, TavixRangeError, asClosedError, raiseAsync } from "./errors";
import { FrameKind, HEADER_BYTES } from "./frame";
import { PendingRequest, type Expectation, type GeneratedCallStatus } from "./pendingRequest";
import type { TavixRemoteObject } from "./remoteObject";
import { RequestLifecycle } from "./requestLifecycle";
import { RequestSlots } from "./requestSlots";
import { ResponseRouter } from "./responseRouter";
import { partialRoute, routeBySignature, routeByStableId, type PartialEndpointMetadata } from "./routes";
import type { RouteTable } from "./routes";
import { DEFAULT_SUBSCRIPTION_WINDOW, type OpenedStream } from "./stream";
import { callSynchronously, nextSynchronousGeneration, type SynchronousHost } from "./synchronousCall";
import type { TavixTransport, TransportReservation } from "./transport";

export interface TavixClientOptions {
  /** Aborts the handshake. */
  readonly signal?: AbortSignal;
  /** The largest body the client sends or accepts. */
  readonly maximumMessageBytes: number;
  /** Check received headers. @default true */
  readonly checked?: boolean;
  /** The stream credit window. @default 16 */
  readonly subscriptionWindow?: number;
  /** Receives connection-level Error frames. */
  readonly onProtocolError?: (error: unknown) => void;
}

/** Decodes a generated call's response body by the call's decoder index. */
export type GeneratedResponseDecoder = (decoderIndex: number, body: Uint8Array) => unknown;

/** A request frame being written by a generated binding. */
export interface GeneratedCall<TResult = unknown> {
  readonly bytes: Uint8Array;
  readonly bodyOffset: number;
  readonly owner: TavixClient;
  readonly reservation: TransportReservation;
  readonly bodyLength: number;
  readonly requestSlot: number;
  readonly requestGeneration: number;
  readonly request: PendingRequest;
  readonly promise: Promise<TResult>;
  readonly status: GeneratedCallStatus;
}

class CallRecord implements GeneratedCall {
  readonly bodyOffset = HEADER_BYTES;
  constructor(
    readonly owner: TavixClient,
    readonly request: PendingRequest,
    readonly reservation: TransportReservation,
    readonly bodyLength: number,
  ) {}
  get bytes(): Uint8Array {
    return this.reservation.bytes;
  }
  get requestSlot(): number {
    return this.request.slot;
  }
  get requestGeneration(): number {
    return this.request.generation;
  }
  get promise(): Promise<unknown> {
    return this.request.promise;
  }
  get status(): GeneratedCallStatus {
    return this.request.status;
  }
}

/** How one request body is measured and written. */
interface BodyPlan {
  measure(): number;
  write(bytes: Uint8Array, bodyLength: number): number;
}

function single<T>(value: T, codec: BodyWriter<T>): BodyPlan {
  return {
    measure: () => codec.serializedSize(value),
    write: (bytes) => codec.serializeInto(value, bytes, HEADER_BYTES),
  };
}

function listed<TArgs extends readonly unknown[]>(codec: ArgumentCodec<TArgs>, args: TArgs): BodyPlan {
  return {
    measure: () => codec.serializedSizeArgs(...args),
    write: (bytes, bodyLength) => codec.serializeIntoArgs(bytes, HEADER_BYTES, bodyLength, ...args),
  };
}

function bytesBody(bytes: Uint8Array): BodyPlan {
  return {
    measure: () => bytes.byteLength,
    write: (target) => (target.set(bytes, HEADER_BYTES), bytes.byteLength),
  };
}

function streamOf(
  initial: BodyParser<unknown>,
  item: BodyParser<unknown>,
  eventSubscription: boolean,
): Expectation {
  return { kind: "stream", initial, item, eventSubscription };
}

/** The RPC client bound to one transport. */
export class TavixClient {
  readonly #transport: TavixTransport;
  readonly #table: RouteTable;
  readonly #slots = new RequestSlots<PendingRequest>();
  readonly #router: ResponseRouter;
  readonly #requests: RequestLifecycle;
  readonly maximumMessageBytes: number;
  readonly subscriptionWindow: number;
  #decoder: GeneratedResponseDecoder | undefined;
  #ambient: AbortSignal | undefined;
  #closeError: Error | undefined;
  #synchronousGeneration = 0;
  readonly #synchronous: SynchronousHost;

  /** Opens the RPC session on a connected transport. */
  static connect(
    transport: TavixTransport,
    manifest: TavixManifest,
    options: TavixClientOptions,
  ): Promise<TavixClient> {
    return connectClient(
      transport,
      manifest,
      options,
      (table, limit) => new TavixClient(transport, options, table, limit),
    );
  }

  /** Built by `connect` once the handshake has given the routes and the agreed limit. */
  constructor(
    transport: TavixTransport,
    options: TavixClientOptions,
    table: RouteTable,
    maximumMessageBytes: number,
  ) {
    this.#transport = transport;
    this.#table = table;
    this.maximumMessageBytes = maximumMessageBytes;
    this.subscriptionWindow = options.subscriptionWindow ?? DEFAULT_SUBSCRIPTION_WINDOW;
    this.#requests = new RequestLifecycle({
      transport,
      slots: this.#slots,
      closed: () => this.#closeError,
      ambient: () => this.#ambient,
      maximumMessageBytes,
      control: (frame) => this.#control(frame),
      releaseCustody: (kind, id) => this.#releaseCustody(kind, id),
      protocolFailure: (error) => this.#protocolFailure(error),
    });
    this.#synchronous = {
      transport,
      checked: options.checked ?? true,
      maximumMessageBytes,
      closed: () => this.#closeError,
      nextGeneration: () =>
        (this.#synchronousGeneration = nextSynchronousGeneration(this.#synchronousGeneration)),
      release: (kind, id) =>
        void this.#releaseCustody(kind, id).catch((error: unknown) => this.#protocolFailure(error)),
    };
    this.#router = new ResponseRouter({
      host: this,
      slots: this.#slots,
      checked: options.checked ?? true,
      onProtocolError: options.onProtocolError,
      decode: (index, body) => this.#decodeGenerated(index, body),
      release: (custody) => this.#releaseCustody(custody.kind, custody.id),
      settle: (request, action) => this.#requests.settle(request, action),
      fail: (error) => this.#protocolFailure(error),
    });
  }

  /** The error that closed the client, if it is closed. */
  get closeError(): Error | undefined {
    return this.#closeError;
  }

  get ambientSignal(): AbortSignal | undefined {
    return this.#ambient;
  }

  /** The receiver to install on the transport. */
  readonly receive = (frame: Uint8Array): void => this.#router.receive(frame);

  /** The close receiver to install on the transport. */
  readonly closed = (error: unknown): void => this.close(error);

  bindSignature(hash: string): number {
    return routeBySignature(this.#table, hash);
  }

  bindRoute(stableId: string): number {
    return routeByStableId(this.#table, stableId);
  }

  bindPartialRoute<TCodec>(stableId: string, make: (metadata: PartialEndpointMetadata) => TCodec) {
    return partialRoute(this.#table, stableId, make);
  }

  installGeneratedResponseDecoder(decode: GeneratedResponseDecoder): void {
    if (this.#decoder) {
      throw new TavixError("DECODER_INSTALLED", "Tavix generated response decoder was already installed");
    }
    this.#decoder = decode;
  }

  /** Runs `run` with `signal` as the signal every request begun inside adopts. */
  withSignal<T>(signal: AbortSignal, run: () => T): T {
    if (signal.aborted) throw signal.reason;
    const previous = this.#ambient;
    this.#ambient = signal;
    try {
      return run();
    } finally {
      this.#ambient = previous;
    }
  }

  beginGeneratedCall(route: number, bodyLength: number, decoderIndex: number, resource = 0n): GeneratedCall {
    return this.#beginGenerated(route, bodyLength, decoderIndex, resource, false);
  }

  /** As `beginGeneratedCall`, without the route and size checks. */
  beginGeneratedCallTrusted(
    route: number,
    bodyLength: number,
    decoderIndex: number,
    resource = 0n,
  ): GeneratedCall {
    return this.#beginGenerated(route, bodyLength, decoderIndex, resource, true);
  }

  finishGeneratedCall(call: GeneratedCall, written: number): Promise<unknown> {
    if (call.owner !== this) return Promise.reject(foreignCall());
    const request = call.request;
    if (request.status !== "preparing") {
      return Promise.reject(
        new TavixError("CALL_NOT_WRITABLE", "Tavix generated call is no longer writable"),
      );
    }
    this.#requests.finish(request, written, call.bodyLength);
    return request.promise;
  }

  abortGeneratedCall(call: GeneratedCall, error: unknown): Promise<unknown> {
    if (call.owner !== this) return Promise.reject(foreignCall());
    const request = call.request;
    if (request.status !== "preparing" && request.status !== "publishing") return Promise.reject(error);
    const wasPreparing = request.status === "preparing";
    request.status = "aborted";
    this.#requests.settle(request, { type: "cancel", reason: error });
    if (wasPreparing) this.#requests.failBeforePublication(request, error);
    return request.promise;
  }

  call<TArgument, TResult>(
    route: number,
    value: TArgument,
    codec: BodyWriter<TArgument>,
    responseCodec: BodyParser<TResult>,
    resource = 0n,
  ): Promise<TResult> {
    return this.#send(route, single(value, codec), { kind: "codec", parser: responseCodec }, resource, false);
  }

  /** As `call`, without the route and size checks. */
  callTrusted<TArgument, TResult>(
    route: number,
    value: TArgument,
    codec: BodyWriter<TArgument>,
    responseCodec: BodyParser<TResult>,
    resource = 0n,
  ): Promise<TResult> {
    return this.#send(route, single(value, codec), { kind: "codec", parser: responseCodec }, resource, true);
  }

  callArgs<TArgs extends readonly unknown[], TResult>(
    route: number,
    argumentCodec: ArgumentCodec<TArgs>,
    responseCodec: BodyParser<TResult>,
    resource: bigint,
    ...args: TArgs
  ): Promise<TResult> {
    return this.#send(
      route,
      listed(argumentCodec, args),
      { kind: "codec", parser: responseCodec },
      resource,
      false,
    );
  }

  /** As `callArgs`, without the route and size checks. */
  callArgsTrusted<TArgs extends readonly unknown[], TResult>(
    route: number,
    argumentCodec: ArgumentCodec<TArgs>,
    responseCodec: BodyParser<TResult>,
    resource: bigint,
    ...args: TArgs
  ): Promise<TResult> {
    return this.#send(
      route,
      listed(argumentCodec, args),
      { kind: "codec", parser: responseCodec },
      resource,
      true,
    );
  }

  /** A call answered within the commit, for transports with synchronous reservations. */
  callSync<TArgument, TResult>(
    route: number,
    value: TArgument,
    codec: BodyWriter<TArgument>,
    responseCodec: BodyParser<TResult>,
    resource = 0n,
  ): TResult {
    return callSynchronously(this.#synchronous, route, single(value, codec), responseCodec, resource, false);
  }

  /** As `callSync`, without the route and size checks. */
  callSyncTrusted<TArgument, TResult>(
    route: number,
    value: TArgument,
    codec: BodyWriter<TArgument>,
    responseCodec: BodyParser<TResult>,
    resource = 0n,
  ): TResult {
    return callSynchronously(this.#synchronous, route, single(value, codec), responseCodec, resource, true);
  }

  /** A call whose response is a remote object. */
  callObject<TArgument>(
    route: number,
    value: TArgument,
    codec: BodyWriter<TArgument>,
    resource = 0n,
  ): Promise<TavixRemoteObject> {
    return this.#send(route, single(value, codec), { kind: "object" }, resource, false);
  }

  openStream<TArgument, TInitial, TItem>(
    route: number,
    argument: TArgument,
    argumentCodec: BodyWriter<TArgument>,
    initialCodec: BodyParser<TInitial>,
    itemCodec: BodyParser<TItem>,
    eventSubscription = false,
    resource = 0n,
  ): Promise<OpenedStream<TInitial, TItem>> {
    const expectation = streamOf(initialCodec, itemCodec, eventSubscription);
    return this.#send(route, single(argument, argumentCodec), expectation, resource, false);
  }

  openStreamArgs<TArgs extends readonly unknown[], TInitial, TItem>(
    route: number,
    argumentCodec: ArgumentCodec<TArgs>,
    initialCodec: BodyParser<TInitial>,
    itemCodec: BodyParser<TItem>,
    eventSubscription: boolean,
    resource: bigint,
    ...args: TArgs
  ): Promise<OpenedStream<TInitial, TItem>> {
    const expectation = streamOf(initialCodec, itemCodec, eventSubscription);
    return this.#send(route, listed(argumentCodec, args), expectation, resource, false);
  }

  /** An upload to the server under `handle`, sent in chunks of at most `maximumChunkBytes`. */
  openClientStream(handle: bigint, maximumChunkBytes: number): TavixClientStream {
    return new TavixClientStream(
      {
        sendUploadFrame: (kind, target, body) =>
          this.#requests.start(
            0,
            bytesBody(body),
            { kind: "acknowledgement" },
            target,
            false,
            kind,
          ) as Promise<void>,
      },
      handle,
      maximumChunkBytes,
    );
  }

  grantStreamCredit(streamId: bigint, count: number): Promise<void> {
    if (!isU32(count) || count === 0) {
      return Promise.reject(
        new TavixRangeError("STREAM_CREDIT", "Tavix stream credit must be a positive u32"),
      );
    }
    return this.#control({ kind: FrameKind.StreamCredit, route: count, request: 0n, resource: streamId });
  }

  cancelStream(streamId: bigint): Promise<void> {
    this.#router.forgetStream(streamId)?.cancelledByClient();
    return this.#control({ kind: FrameKind.StreamCancel, route: 0, request: 0n, resource: streamId });
  }

  releaseObject(objectId: bigint): Promise<void> {
    return this.#control({ kind: FrameKind.ReleaseObject, route: 0, request: 0n, resource: objectId });
  }

  /** Closes the client: only the first error counts, and everything pending fails with it. */
  close(error?: unknown): void {
    if (this.#closeError) return;
    const closeError = asClosedError(error);
    this.#closeError = closeError;
    this.#requests.closeAll(closeError);
    this.#router.disconnectStreams(closeError);
  }

  #beginGenerated(
    route: number,
    bodyLength: number,
    decoderIndex: number,
    resource: bigint,
    trusted: boolean,
  ): GeneratedCall {
    const request = this.#requests.begin({
      route,
      bodyLength,
      resource,
      trusted,
      expectation: { kind: "decoder", index: decoderIndex },
      check: () => {
        if (!isU32(decoderIndex)) {
          throw new TavixRangeError("DECODER_INDEX", "Tavix generated response decoder must be a u32");
        }
        if (!this.#decoder) {
          throw new TavixError("DECODER_MISSING", "Tavix generated response decoder is not installed");
        }
      },
    });
    return new CallRecord(this, request, request.reservation as TransportReservation, bodyLength);
  }

  #send<T>(
    route: number,
    body: BodyPlan,
    expectation: Expectation,
    resource: bigint,
    trusted: boolean,
  ): Promise<T> {
    return this.#requests.start(route, body, expectation, resource, trusted) as Promise<T>;
  }

  #control(frame: ControlFrame): Promise<void> {
    if (this.#closeError) return Promise.resolve();
    return sendControlFrame(this.#transport, frame);
  }

  #decodeGenerated(index: number, body: Uint8Array): unknown {
    const decoder = this.#decoder;
    if (!decoder)
      throw new TavixError("DECODER_MISSING", "Tavix generated response decoder is not installed");
    return decoder(index, body);
  }

  #releaseCustody(kind: "stream" | "object", id: bigint): Promise<void> {
    return kind === "stream" ? this.cancelStream(id) : this.releaseObject(id);
  }

  /** A fault of the peer: close the client, then end the transport. */
  #protocolFailure(error: unknown): void {
    if (this.#closeError) return;
    try {
      this.close(error);
    } catch (failure) {
      raiseAsync(
        new TavixAggregateError("CLIENT_TERMINATION", [error, failure], "Tavix client termination failed"),
      );
    }
    try {
      this.#transport.terminate(error);
    } catch (failure) {
      raiseAsync(
        new TavixAggregateError(
          "TRANSPORT_TERMINATION",
          [error, failure],
          "Tavix transport termination failed",
        ),
      );
    }
  }
}

function foreignCall(): TavixError {
  return new TavixError("FOREIGN_CALL", "Tavix generated call belongs to a different client");
}
