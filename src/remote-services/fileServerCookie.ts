/** The file-server token is fetched again every hour. */
export const COOKIE_RENEWAL_MS = 3_600_000;

/** The cookie text for a file-server token "…:S…", S the expiry in seconds since 1970. */
export function fileServerCookie(token: string): string {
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
        if (!stopped) setCookie(fileServerCookie(token));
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
