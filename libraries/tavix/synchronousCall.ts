import type { BodyParser } from "./codec";
import { decodeErrorBody } from "./codec";
import { TavixError } from "./errors";
import {
  FRAME_ALIGNMENT,
  FrameKind,
  HEADER_BYTES,
  readFrame,
  readFrameUnchecked,
  resourceIdOf,
  returnedResourceOf,
  ReturnedResourceKind,
  writeRequestHeader,
} from "./frame";
import { checkRequestShape } from "./canonical";
import { abortReservation, type TavixTransport, type TransportReservation } from "./transport";

/** Synchronous calls use this slot, which the slot table never hands out. */
export const SYNCHRONOUS_SLOT = 0xffffffff;
const GENERATION_MODULUS = 2 ** 32;

export interface SynchronousHost {
  readonly transport: TavixTransport;
  readonly checked: boolean;
  readonly maximumMessageBytes: number;
  closed(): Error | undefined;
  /** The next value of the synchronous counter. */
  nextGeneration(): number;
  release(kind: "stream" | "object", id: bigint): void;
}

export function nextSynchronousGeneration(current: number): number {
  return (current + 1) % GENERATION_MODULUS || 1;
}

function mismatch(): TavixError {
  return new TavixError(
    "SYNC_CORRELATION",
    "Tavix synchronous response correlation does not match its request",
  );
}

/** Sends one request over a synchronous reservation and parses the answer it returns. */
export function callSynchronously<TResult>(
  host: SynchronousHost,
  route: number,
  body: { measure(): number; write(bytes: Uint8Array, bodyLength: number): number },
  responseCodec: BodyParser<TResult>,
  resource: bigint,
  trusted: boolean,
): TResult {
  const closed = host.closed();
  if (closed) throw closed;
  const reserveSync = host.transport.reserveSync?.bind(host.transport);
  if (!reserveSync) {
    throw new TavixError("SYNC_UNSUPPORTED", "Tavix transport does not support synchronous reservations");
  }
  const bodyLength = body.measure();
  if (!trusted) checkRequestShape(route, bodyLength, host.maximumMessageBytes);
  const generation = host.nextGeneration();
  let reservation: TransportReservation | undefined;
  let answer: Uint8Array;
  try {
    reservation = reserveSync(HEADER_BYTES + bodyLength, FRAME_ALIGNMENT);
    const commit = reservation.commitSyncDetached ?? reservation.commitSync;
    if (!commit) {
      throw new TavixError("SYNC_UNSUPPORTED", "Tavix transport does not support synchronous reservations");
    }
    writeRequestHeader(reservation.bytes, 0, route, bodyLength, SYNCHRONOUS_SLOT, generation, resource);
    if (body.write(reservation.bytes, bodyLength) !== bodyLength) {
      throw new TavixError(
        "CODEC_SIZE_CHANGED",
        "Tavix request codec size changed between measurement and write",
      );
    }
    answer = commit.call(reservation, HEADER_BYTES + bodyLength);
  } catch (error) {
    abortReservation(reservation);
    throw error;
  }
  const { header, body: answerBody } = host.checked
    ? readFrame(answer, host.maximumMessageBytes)
    : readFrameUnchecked(answer);
  const correlated = header.requestSlot === SYNCHRONOUS_SLOT && header.requestGeneration === generation;
  if (!correlated || (header.kind !== FrameKind.Response && header.kind !== FrameKind.Error))
    throw mismatch();
  if (header.kind === FrameKind.Error) throw decodeErrorBody(answerBody);
  const kind = returnedResourceOf(header);
  if (kind === ReturnedResourceKind.Stream) {
    host.release("stream", resourceIdOf(header));
    throw new TavixError("SYNC_STREAM", "Tavix synchronous response cannot return a stream");
  }
  if (kind === ReturnedResourceKind.Object) {
    host.release("object", resourceIdOf(header));
    throw new TavixError("RESOURCE_KIND", "Tavix response resource kind does not match the declared result");
  }
  return responseCodec.parse(answerBody);
}
