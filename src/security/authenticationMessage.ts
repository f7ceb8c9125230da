import { authenticationError, INVALID_CLOCK_MESSAGE, VantrelAuthenticationError } from "./errors";

/** One hour, the unit of the counter that both sides derive from their clocks. */
export const HOUR_MS = 3_600_000;

const LAG_PREFIX = "ERR_CLIENT_LAG:";

// Learned from the server's lag reply and kept for the life of the interface.
let clockOffsetHours = 0;

export function clockOffset(): number {
  return clockOffsetHours;
}

/** Forgets the learned offset (tests start from a clean clock). */
export function resetClockOffset(): void {
  clockOffsetHours = 0;
}

const localHours = (nowMs: number): number => Math.floor(nowMs / HOUR_MS);

/** The hour counter to send: the local hour plus the learned offset. */
export function hourCounter(nowMs: number): number {
  const counter = localHours(nowMs) + clockOffsetHours;
  if (!Number.isSafeInteger(counter) || counter < 0) {
    throw new VantrelAuthenticationError("client", INVALID_CLOCK_MESSAGE);
  }
  return counter;
}

const hex = (bytes: Uint8Array): string => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

function counterBytes(counter: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setBigUint64(0, BigInt(counter), false);
  return bytes;
}

/**
 * The one text message of the login: the counter (16 hex digits), HMAC-SHA256 keyed by the counter
 * over the password's SHA-256 (64 hex digits), then the user name as typed. The password itself is
 * never part of it.
 */
export async function authenticationMessage(
  username: string,
  password: string,
  nowMs: number,
  crypto: Crypto = globalThis.crypto,
): Promise<string> {
  const counter = counterBytes(hourCounter(nowMs));
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(password));
  const key = await crypto.subtle.importKey("raw", counter, { name: "HMAC", hash: "SHA-256" }, false, [
    "sign",
  ]);
  const tag = await crypto.subtle.sign("HMAC", key, digest);
  return hex(counter) + hex(new Uint8Array(tag)) + username;
}

/**
 * Checks the server's reply: nothing for "OK", otherwise the failure to raise. A lag reply with a
 * decimal counter moves the offset so the next attempt agrees with the server's clock.
 */
export function checkAuthenticationReply(reply: string, nowMs: number): VantrelAuthenticationError | null {
  if (reply === "OK") return null;
  if (reply.startsWith(LAG_PREFIX)) {
    const server = reply.slice(LAG_PREFIX.length);
    if (/^[0-9]+$/.test(server)) {
      const hours = Number(server);
      if (Number.isSafeInteger(hours)) clockOffsetHours = hours - localHours(nowMs);
    }
    return authenticationError("client-lag");
  }
  switch (reply) {
    case "ERR_CLIENT":
      return authenticationError("client");
    case "ERR_CLIENT_LOGIN_EXP":
      return authenticationError("expired");
    case "ERR_INTERNAL":
    case "ERR_INERNAL":
      return authenticationError("internal");
    case "ERR_CLIENT_WRONG_LOGIN":
      return authenticationError("wrong-login");
    default:
      return authenticationError("unknown");
  }
}
