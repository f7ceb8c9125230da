/** One frame's buffer, handed out by a transport and sent by `commit`. */
export interface TransportReservation {
  readonly bytes: Uint8Array;
  /** Sends the first `length` bytes as one frame. */
  commit(length: number): void | Promise<void>;
  /** Drops the reservation without sending. */
  abort?(): void;
  /** Synchronous transports: sends the frame and returns the answering frame, valid until the next call. */
  commitSync?(length: number): Uint8Array;
  /** Synchronous transports: as `commitSync`, with an answering frame the client may keep. */
  commitSyncDetached?(length: number): Uint8Array;
}

/** What the client needs of a connected transport. */
export interface TavixTransport {
  /** `receive` is called once per received frame. */
  setReceiver(receive: (frame: Uint8Array) => void): void;
  /** `closed` is called once when the transport ends. */
  setCloseReceiver?(closed: (error: unknown) => void): void;
  reserve(size: number, alignment: number): TransportReservation;
  /** Ends the connection because of a protocol failure. */
  terminate(error: unknown): void;
  /** Synchronous transports only: a reservation whose commit returns the answer. */
  reserveSync?(size: number, alignment: number): TransportReservation;
}

/** Drops a reservation; transports without `abort` need nothing. */
export function abortReservation(reservation: TransportReservation | undefined): void {
  reservation?.abort?.();
}
