import WebSocket from "ws";
import {
  browserSessionPlatform,
  type SessionPlatform,
  type SessionSocket,
} from "../../src/tavix/openSession";

export const ADMIN = Object.freeze({ username: "admin", password: "vantrel-admin" });

/** The 30-second step limit shrunk so that a stalled step fails within a tenth of a second. */
export const TIMER_SCALE = 300;

export interface RecordingPlatform {
  readonly platform: SessionPlatform;
  /** Every frame the client sent, as text or bytes. */
  readonly sent: (string | Uint8Array)[];
  /** How many step timers were started: 1 opening, 2 text authentication, 3 negotiation, 4 session. */
  readonly steps: () => number;
  readonly sockets: WebSocket[];
}

/** The browser platform over Node's `ws` sockets, recording frames and step timers. */
export function nodePlatform(
  overrides: Partial<SessionPlatform> = {},
  scaleTimers = false,
): RecordingPlatform {
  const sent: (string | Uint8Array)[] = [];
  const sockets: WebSocket[] = [];
  let timers = 0;
  const platform: SessionPlatform = {
    createSocket: (url) => {
      const socket = new WebSocket(url);
      sockets.push(socket);
      const send = socket.send.bind(socket);
      socket.send = ((data: string | Uint8Array) => {
        sent.push(data);
        send(data);
      }) as typeof socket.send;
      return socket as unknown as SessionSocket;
    },
    now: () => Date.now(),
    setTimeout: (run, ms) => {
      timers += 1;
      return setTimeout(run, scaleTimers ? ms / TIMER_SCALE : ms);
    },
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    crypto: globalThis.crypto,
    negotiate: browserSessionPlatform.negotiate,
    readSessionInfo: browserSessionPlatform.readSessionInfo,
    ...overrides,
  };
  return { platform, sent, sockets, steps: () => timers };
}

/** Polls until the condition holds, for at most `ms`. */
export async function until(condition: () => boolean | Promise<boolean>, ms = 5_000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 10));
  }
}
