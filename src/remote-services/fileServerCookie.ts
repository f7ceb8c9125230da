/** The file-server token is fetched again every hour. */
export const COOKIE_RENEWAL_MS = 3_600_000;

export const UNFIT_TOKEN_MESSAGE = "The file-server token holds characters that a cookie value cannot";

// The characters a cookie value may hold: no space, quote, comma, semicolon or backslash, which
// would end the value or add attributes of the token's choosing.
const COOKIE_VALUE = /^[\x21\x23-\x2B\x2D-\x3A\x3C-\x5B\x5D-\x7E]*$/;

/**
 * The cookie text for a file-server token "…:S…", S the expiry in seconds since 1970; null for a
 * token that a cookie value cannot hold.
 */
export function fileServerCookie(token: string): string | null {
  if (!COOKIE_VALUE.test(token)) return null;
  let cookie = `AUTH=${token}`;
  const colon = token.indexOf(":");
  if (colon >= 0) {
    const digits = /^[0-9]+/.exec(token.slice(colon + 1))?.[0];
    const expires = digits === undefined ? NaN : new Date(Number(digits) * 1000).getTime();
    if (Number.isFinite(expires)) cookie += `; expires=${new Date(expires).toUTCString()}`;
  }
  return `${cookie}; path=/; samesite=lax`;
}

/** Keeps the cookie fresh while one client lasts; returns the stop. */
export function startFileServerCookie(
  login: () => Promise<string>,
  setCookie: (cookie: string) => void,
): () => void {
  let stopped = false;
  const renew = (): void => {
    login().then(
      (token) => {
        if (stopped) return;
        const cookie = fileServerCookie(token);
        // The token is a secret: the log names the fault, not the token.
        if (cookie === null)
          console.error("Fileserver authentication failed", new Error(UNFIT_TOKEN_MESSAGE));
        else setCookie(cookie);
      },
      (error: unknown) => {
        if (!stopped) console.error("Fileserver authentication failed", error);
      },
    );
  };
  renew();
  const timer = setInterval(renew, COOKIE_RENEWAL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
