import { TavixAggregateError } from "./errors";
import { FRAME_ALIGNMENT, HEADER_BYTES, writeFrameHeader } from "./frame";
import { abortReservation, type TavixTransport, type TransportReservation } from "./transport";

/** A frame with an empty body: Cancel, ReleaseObject, StreamCredit, StreamCancel. */
export interface ControlFrame {
  readonly kind: number;
  /** The credit count of a StreamCredit, else 0. */
  readonly route: number;
  readonly request: bigint;
  readonly resource: bigint;
}

function cleanedUp(reservation: TransportReservation | undefined, error: unknown): unknown {
  try {
    abortReservation(reservation);
    return error;
  } catch (cleanup) {
    return new TavixAggregateError(
      "FRAME_CLEANUP",
      [error, cleanup],
      "Tavix operation and frame cleanup failed",
    );
  }
}

/** Reserves, writes and commits one control frame; a failure drops the reservation. */
export function sendControlFrame(transport: TavixTransport, frame: ControlFrame): Promise<void> {
  let reservation: TransportReservation | undefined;
  try {
    reservation = transport.reserve(HEADER_BYTES, FRAME_ALIGNMENT);
    writeFrameHeader(reservation.bytes, 0, frame.kind, frame.route, 0, frame.request, frame.resource);
    const result = reservation.commit(HEADER_BYTES);
    if (result instanceof Promise) {
      const held = reservation;
      return result.catch((error: unknown) => Promise.reject(cleanedUp(held, error)));
    }
    return Promise.resolve();
  } catch (error) {
    return Promise.reject(cleanedUp(reservation, error));
  }
}
