/** The path of the server's WebSocket endpoint; never part of the setting. */
export const SERVER_PATH = "/ws-dirpc";
/** The peer's loopback address, used when the build names no server. */
export const DEFAULT_SERVER_ADDRESS = "127.0.0.1:8787";

export const INSECURE_SERVER_MESSAGE =
  "The Vantrel server address must use wss for a host that is not a loopback address";
export const INVALID_SERVER_MESSAGE = "The Vantrel server address is invalid";

function isLoopback(hostname: string): boolean {
  const host = hostname.toLowerCase();
  return host === "localhost" || host === "[::1]" || /^127(\.\d{1,3}){3}$/.test(host);
}

/**
 * The WebSocket URL for a host and port (optionally with a scheme): "wss" for every host that is
 * not a loopback address, so credentials and data never cross a network in the clear; "ws" only
 * for loopback.
 */
export function serverUrl(address: string): string {
  const match = /^(?:(wss?):\/\/)?([^/?#]+)\/?$/i.exec(address.trim());
  if (!match) throw new Error(INVALID_SERVER_MESSAGE);
  const scheme = match[1]?.toLowerCase();
  let url: URL;
  try {
    // A scheme without a default port keeps the port exactly as written.
    url = new URL(`vantrel://${match[2] as string}`);
  } catch {
    throw new Error(INVALID_SERVER_MESSAGE);
  }
  if (url.username || url.password) throw new Error(INVALID_SERVER_MESSAGE);
  const loopback = isLoopback(url.hostname);
  if (scheme === "ws" && !loopback) throw new Error(INSECURE_SERVER_MESSAGE);
  const secure = scheme === "wss" || !loopback;
  return `${secure ? "wss" : "ws"}://${url.host}${SERVER_PATH}`;
}

/** The server of this build (the `VITE_VANTREL_SERVER` setting). */
export function configuredServerUrl(): string {
  const setting = import.meta.env.VITE_VANTREL_SERVER as string | undefined;
  return serverUrl(setting && setting.length > 0 ? setting : DEFAULT_SERVER_ADDRESS);
}
