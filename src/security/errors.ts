/** Why the server refused, or the client could not form, the text authentication. */
export type AuthenticationFailure =
  "wrong-login" | "update-required" | "expired" | "client-lag" | "internal" | "client" | "unknown";

export const AUTHENTICATION_MESSAGES: Readonly<
  Record<Exclude<AuthenticationFailure, "update-required">, string>
> = Object.freeze({
  "wrong-login": "The username or password is incorrect",
  expired: "The authentication request expired",
  "client-lag": "The client clock differs from the server clock",
  internal: "The server could not complete authentication",
  client: "The authentication request is invalid",
  unknown: "The server returned an unknown authentication response",
});

export const INVALID_CLOCK_MESSAGE = "The local system clock is invalid";

/** A login that did not get past authentication or negotiation; `failure` tells the retry policy why. */
export class VantrelAuthenticationError extends Error {
  override readonly name = "VantrelAuthenticationError";
  readonly code = "VANTREL_AUTHENTICATION";
  constructor(
    readonly failure: AuthenticationFailure,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** The error of a failure kind with its fixed message. */
export function authenticationError(
  failure: Exclude<AuthenticationFailure, "update-required">,
): VantrelAuthenticationError {
  return new VantrelAuthenticationError(failure, AUTHENTICATION_MESSAGES[failure]);
}
