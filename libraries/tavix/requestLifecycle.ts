import { checkRequestShape } from "./canonical";
import type { ControlFrame } from "./controlFrame";
import { joinErrors, TavixError } from "./errors";
import { FRAME_ALIGNMENT, FrameKind, HEADER_BYTES, joinId, writeFrameHeader } from "./frame";
import { PendingRequest, type Custody, type Expectation } from "./pendingRequest";
import type { RequestAction } from "./requestState";
import type { RequestSlot, RequestSlots } from "./requestSlots";
import { abortReservation, type TavixTransport, type TransportReservation } from "./transport";

/** What the request lifecycle needs of its client. */
export interface LifecycleHost {
  readonly transport: TavixTransport;
  readonly slots: RequestSlots<PendingRequest>;
  closed(): Error | undefined;
  ambient(): AbortSignal | undefined;
  readonly maximumMessageBytes: number;
  control(frame: ControlFrame): Promise<void>;
  releaseCustody(kind: Custody["kind"], id: bigint): Promise<void>;
  protocolFailure(error: unknown): void;
}

export interface BeginSpec {
  readonly route: number;
  readonly bodyLength: number;
  readonly expectation: Expectation;
  readonly resource: bigint;
  readonly trusted: boolean;
  readonly check?: () => void;
  /** Requests are Request frames; uploads send their data, end and cancel frames as requests too. */
  readonly frameKind?: number;
}

type Slot = RequestSlot<PendingRequest>;

/** A request from slot allocation through publication, cancellation and settlement. */
export class RequestLifecycle {
  readonly #host: LifecycleHost;

  constructor(host: LifecycleHost) {
    this.#host = host;
  }

  /** Begins, writes and publishes a request whose body the client writes itself. */
  start(
    route: number,
    body: { measure(): number; write(bytes: Uint8Array, bodyLength: number): number },
    expectation: Expectation,
    resource: bigint,
    trusted: boolean,
    frameKind: number = FrameKind.Request,
  ): Promise<unknown> {
    let request: PendingRequest;
    let bodyLength: number;
    try {
      bodyLength = body.measure();
      request = this.begin({ route, bodyLength, expectation, resource, trusted, frameKind });
    } catch (error) {
      return Promise.reject(error);
    }
    let written: number;
    try {
      written = body.write((request.reservation as TransportReservation).bytes, bodyLength);
    } catch (error) {
      this.settle(request, { type: "fail", error });
      this.failBeforePublication(request, error);
      return request.promise;
    }
    this.finish(request, written, bodyLength);
    return request.promise;
  }

  begin(spec: BeginSpec): PendingRequest {
    const request = new PendingRequest(this.#host.ambient(), spec.expectation);
    if (this.#host.closed()) throw this.#host.closed();
    if (request.signal?.aborted) throw request.signal.reason;
    if (!spec.trusted) checkRequestShape(spec.route, spec.bodyLength, this.#host.maximumMessageBytes);
    spec.check?.();
    const reservation = this.#host.transport.reserve(HEADER_BYTES + spec.bodyLength, FRAME_ALIGNMENT);
    let slot: Slot | undefined;
    try {
      slot = this.#host.slots.allocate(request, request.signal, () => this.#aborted(request));
      request.slot = slot.index;
      request.generation = slot.generation;
      request.reservation = reservation;
      request.bodyLength = spec.bodyLength;
      const kind = spec.frameKind ?? FrameKind.Request;
      const id = joinId(slot.index, slot.generation);
      writeFrameHeader(reservation.bytes, 0, kind, spec.route, spec.bodyLength, id, spec.resource);
    } catch (error) {
      if (slot) this.#host.slots.retire(slot);
      abortReservation(reservation);
      throw error;
    }
    return request;
  }

  finish(request: PendingRequest, written: number, bodyLength: number): void {
    request.status = "publishing";
    if (written !== bodyLength) {
      const error = new TavixError(
        "CODEC_SIZE_CHANGED",
        "Tavix request codec size changed between measurement and write",
      );
      request.status = "aborted";
      this.settle(request, { type: "fail", error });
      this.failBeforePublication(request, error);
      return;
    }
    this.#publish(request);
  }

  /** Why a request can no longer be published, if it cannot. */
  #blocker(request: PendingRequest): unknown {
    if (request.failed) return request.state.errors[0];
    if (this.#host.closed()) return this.#host.closed();
    if (request.signal?.aborted) return request.signal.reason;
    const slot = this.#host.slots.slotAt(request.slot);
    if (!slot || !this.#host.slots.holds(slot, request.generation, request)) {
      return new TavixError("REQUEST_RETIRED", "Tavix request retired before publication");
    }
    return undefined;
  }

  #publish(request: PendingRequest): void {
    const reservation = request.reservation as TransportReservation;
    let result: void | Promise<void>;
    try {
      const blocker = this.#blocker(request);
      if (blocker !== undefined) throw blocker;
      result = reservation.commit(HEADER_BYTES + request.bodyLength);
    } catch (error) {
      this.failBeforePublication(request, error);
      return;
    }
    if (result instanceof Promise) {
      result.then(
        () => this.#committed(request),
        (error: unknown) => this.failBeforePublication(request, error),
      );
    } else this.#committed(request);
  }

  #committed(request: PendingRequest): void {
    const slot = this.#host.slots.slotAt(request.slot);
    if (slot && this.#host.slots.holds(slot, request.generation, request)) {
      slot.committed = true;
      if (request.state.cancelled) {
        this.#host.slots.retire(slot);
        if (!this.#host.closed()) this.#sendCancel(request);
      } else if (request.signal?.aborted) {
        this.#cancelCommitted(request, slot);
      }
    }
    if (request.status === "publishing") request.status = request.failed ? "aborted" : "committed";
    this.settle(request, { type: "published" });
  }

  /** Failure before publication: the request's first error wins, then the abort reason, then the close error. */
  failBeforePublication(request: PendingRequest, error: unknown): void {
    const reported =
      request.state.errors[0] ??
      (request.signal?.aborted ? request.signal.reason : undefined) ??
      this.#host.closed() ??
      error;
    const slot = this.#host.slots.slotAt(request.slot);
    if (slot && this.#host.slots.holds(slot, request.generation, request)) this.#host.slots.retire(slot);
    abortReservation(request.reservation);
    request.status = "aborted";
    this.settle(request, { type: "fail", error: reported });
    this.settle(request, { type: "published" });
  }

  #aborted(request: PendingRequest): void {
    const slot = this.#host.slots.slotAt(request.slot);
    if (!slot || !this.#host.slots.holds(slot, request.generation, request)) return;
    if (slot.committed) this.#cancelCommitted(request, slot);
    else this.settle(request, { type: "cancel", reason: request.signal?.reason });
  }

  #cancelCommitted(request: PendingRequest, slot: Slot): void {
    this.#host.slots.retire(slot);
    this.settle(request, { type: "cancel", reason: request.signal?.reason });
    this.#sendCancel(request);
  }

  #sendCancel(request: PendingRequest): void {
    const id = (BigInt(request.generation) << 32n) | BigInt(request.slot);
    this.#host
      .control({ kind: FrameKind.Cancel, route: 0, request: id, resource: 0n })
      .catch((error: unknown) => this.#host.protocolFailure(error));
  }

  /** Applies an action; a request about to resolve is failed instead when its signal aborted or the client closed. */
  settle(request: PendingRequest, action: RequestAction): void {
    const wouldResolve = request.state.hasValue || action.type === "reply";
    if (wouldResolve && request.state.outcome === "open") {
      const blocker = request.signal?.aborted ? request.signal.reason : this.#host.closed();
      if (blocker !== undefined && (request.state.published || action.type === "published")) {
        request.apply({ type: "fail", error: blocker });
      }
    }
    const settled = request.apply(action);
    if (!settled) return;
    const custody = request.custody;
    request.custody = undefined;
    if (settled.outcome === "resolved") {
      request.resolve(settled.value);
      return;
    }
    const error = joinRequestErrors(settled.errors);
    if (!custody) {
      request.reject(error);
      return;
    }
    this.#host.releaseCustody(custody.kind, custody.id).then(
      () => request.reject(error),
      (cleanup: unknown) =>
        request.reject(joinRequestErrors([...settled.errors, cleanup], custody.kind === "stream")),
    );
  }

  /** Retires and fails every pending request: the connection is gone. */
  closeAll(error: Error): void {
    for (const slot of this.#host.slots.pending()) {
      const request = slot.request as PendingRequest;
      this.#host.slots.retire(slot);
      // A call still being written keeps its status: its finish then reports the close error.
      if (request.status === "publishing") request.status = "aborted";
      this.settle(request, { type: "fail", error });
      this.settle(request, { type: "published" });
    }
  }
}

function joinRequestErrors(errors: readonly unknown[], streamAdoption = false): unknown {
  if (streamAdoption) {
    return joinErrors("STREAM_ADOPTION", "Tavix stream adoption and cancellation failed", errors);
  }
  return joinErrors("REQUEST_CLEANUP", "Tavix request and cleanup failed", errors);
}
