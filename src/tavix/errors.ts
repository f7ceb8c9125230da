export const FOREIGN_FUNCTION_MESSAGE =
  "The supplied function is not part of the generated Vantrel Tavix interface";
export const PRESENTATION_FAILED_MESSAGE = "Request failure presentation failed";
export const CONNECTION_UNAVAILABLE_MESSAGE = "Connessione non disponibile.";

/** A function that is not a generated endpoint was given where one is required. */
export class ForeignEndpointError extends TypeError {
  override readonly name = "ForeignEndpointError";
  readonly code = "FOREIGN_ENDPOINT";
  constructor() {
    super(FOREIGN_FUNCTION_MESSAGE);
  }
}

export const ABORTED_MESSAGE = "The connection attempt was aborted";

/** The DOM-style error of an aborted connection attempt. */
export function connectionAbortedError(): DOMException {
  return new DOMException(ABORTED_MESSAGE, "AbortError");
}

/** A login step that did not finish in time. */
export class SessionStepTimeoutError extends Error {
  override readonly name = "SessionStepTimeoutError";
  readonly code = "SESSION_STEP_TIMEOUT";
  constructor(
    readonly step: string,
    readonly limitMs: number,
  ) {
    super(`${step} did not complete within ${limitMs / 1000} seconds`);
  }
}

/** The session's socket ended or failed. */
export class VantrelSocketError extends Error {
  override readonly name = "VantrelSocketError";
  readonly code = "VANTREL_SOCKET";
  constructor(
    message: string,
    readonly closeCode?: number,
    readonly closeReason?: string,
  ) {
    super(message);
  }
}

/** The error of a close event: Vantrel WebSocket closed (code C[: R]). */
export function socketClosedError(code: number, reason: string): VantrelSocketError {
  const detail = reason === "" ? `code ${code}` : `code ${code}: ${reason}`;
  return new VantrelSocketError(`Vantrel WebSocket closed (${detail})`, code, reason);
}
