/** Remote error codes carried by Error and StreamError bodies. */
export const TavixErrorCode = {
  MalformedFrame: 1,
  UnsupportedProtocol: 2,
  MessageTooLarge: 3,
  UnknownRoute: 4,
  IncompatibleSchema: 5,
  Unauthorized: 6,
  InvalidResource: 7,
  WrongResourceType: 8,
  ResourceLimit: 9,
  RequestLimit: 10,
  Cancelled: 11,
  StreamClosed: 12,
  Backpressure: 13,
  Serialization: 14,
  Handler: 15,
  Transport: 16,
  Internal: 17,
  Timeout: 18,
} as const;
export type TavixErrorCode = (typeof TavixErrorCode)[keyof typeof TavixErrorCode];

/** A failure reported by the server, told apart by its numeric `code`. */
export class TavixRemoteError extends Error {
  override readonly name = "TavixRemoteError";
  constructor(
    readonly code: number,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

export const TRANSPORT_CLOSED_MESSAGE = "Tavix transport closed";

/** The connection ended; every pending and later operation fails with it. */
export class TavixTransportClosedError extends Error {
  override readonly name = "TavixTransportClosedError";
  readonly code = "TRANSPORT_CLOSED";
  constructor(message: string = TRANSPORT_CLOSED_MESSAGE, options?: ErrorOptions) {
    super(message, options);
  }
}

/** A local failure of the client: a misuse, a broken invariant or a fault of the peer's frames. */
export class TavixError extends Error {
  override readonly name = "TavixError";
  constructor(
    readonly code: string,
    message: string,
    options?: ErrorOptions & { detail?: unknown },
  ) {
    super(message, options);
    this.detail = options?.detail;
  }
  readonly detail: unknown;
}

/** A value outside its allowed range (sizes, counts, offsets, limits). */
export class TavixRangeError extends RangeError {
  override readonly name = "TavixRangeError";
  constructor(
    readonly code: string,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** A value of the wrong type, such as a text message on a binary connection. */
export class TavixTypeError extends TypeError {
  override readonly name = "TavixTypeError";
  constructor(
    readonly code: string,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** Several failures of one operation, the first one as `cause`. */
export class TavixAggregateError extends AggregateError {
  override readonly name = "TavixAggregateError";
  constructor(
    readonly code: string,
    errors: readonly unknown[],
    message: string,
  ) {
    super(errors, message, { cause: errors[0] });
  }
}

/** Joins errors: nothing for none, the error itself for one, an aggregate for several. */
export function joinErrors(code: string, message: string, errors: readonly unknown[]): unknown {
  if (errors.length === 1) return errors[0];
  return new TavixAggregateError(code, errors, message);
}

/** Turns a thrown non-error into a closed-transport error with its text. */
export function asClosedError(value: unknown): Error {
  if (value instanceof Error) return value;
  return new TavixTransportClosedError(value === undefined ? TRANSPORT_CLOSED_MESSAGE : String(value));
}

/** Raises an error outside the current call chain, where the platform reports uncaught errors. */
export function raiseAsync(error: unknown): void {
  queueMicrotask(() => {
    throw error;
  });
}
