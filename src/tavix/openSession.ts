import { TavixErrorCode, TavixRemoteError, TavixWebSocketTransport } from "@vantrel/tavix";
import type { TavixClient, TavixClientOptions, TavixTransport, WebSocketLike } from "@vantrel/tavix";
import {
  api,
  compileServiceCodecs,
  connectService,
  type PermissionTree,
  type SessionInfoView,
} from "../tavix-api";
import { authenticationMessage, checkAuthenticationReply } from "../security/authenticationMessage";
import { decodePermissions } from "../security/decodePermissions";
import { VantrelAuthenticationError } from "../security/errors";
import { setQuantityPrecision } from "../numbers/quantity";
import {
  connectionAbortedError,
  SessionStepTimeoutError,
  socketClosedError,
  VantrelSocketError,
} from "./errors";
import { wireText } from "./wire";

/** Each login step must finish within half a minute. */
export const SESSION_STEP_TIMEOUT_MS = 30_000;
/** The largest message the client asks to send and receive (4 MiB). */
export const MAXIMUM_MESSAGE_BYTES = 4_194_304;

export const STEP_SOCKET = "WebSocket connection";
export const STEP_AUTHENTICATION = "Vantrel authentication";
export const STEP_NEGOTIATION = "Tavix negotiation";
export const STEP_SESSION = "Vantrel session initialization";

const CONNECTING = 0;
const OPEN = 1;

export interface Credentials {
  readonly username: string;
  readonly password: string;
}

export interface UserSession {
  readonly id: number;
  readonly username: string;
  readonly permissions: PermissionTree;
  readonly wire: SessionInfoView;
}

export interface OpenedSession {
  readonly client: TavixClient;
  readonly info: UserSession;
  /** Resolves, never rejects, with why the socket ended. */
  readonly closed: Promise<Error>;
  close(): void;
}

/** A WebSocket as the session uses it: the transport's part plus sending text and removing listeners. */
export interface SessionSocket extends WebSocketLike {
  send(data: string | Uint8Array): void;
  removeEventListener(type: string, listener: (event: never) => void): void;
}

/** What a session attempt needs from its surroundings; tests give their own. */
export interface SessionPlatform {
  createSocket(url: string): SessionSocket;
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  crypto: Crypto;
  negotiate(transport: TavixTransport, options: TavixClientOptions): Promise<TavixClient>;
  readSessionInfo(): Promise<SessionInfoView>;
}

export const browserSessionPlatform: SessionPlatform = Object.freeze({
  createSocket: (url: string) => new WebSocket(url) as unknown as SessionSocket,
  now: () => Date.now(),
  setTimeout: (run: () => void, ms: number) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle: unknown) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  get crypto() {
    return globalThis.crypto;
  },
  negotiate: connectService,
  readSessionInfo: () => api.general.get_session_info(),
});

type Settle<T> = { resolve(value: T): void; reject(error: unknown): void };

/** Races one named step against the signal and its timer; `begin` wires the step and returns its clean-up. */
function runStep<T>(
  name: string,
  signal: AbortSignal,
  platform: SessionPlatform,
  begin: (settle: Settle<T>) => (() => void) | undefined,
): Promise<T> {
  if (signal.aborted) return Promise.reject(connectionAbortedError());
  return new Promise<T>((resolve, reject) => {
    let done = false;
    let cleanup: (() => void) | undefined;
    const finish = (run: () => void): void => {
      if (done) return;
      done = true;
      platform.clearTimeout(timer);
      signal.removeEventListener("abort", onAbort);
      cleanup?.();
      run();
    };
    const onAbort = (): void => finish(() => reject(connectionAbortedError()));
    const timer = platform.setTimeout(
      () => finish(() => reject(new SessionStepTimeoutError(name, SESSION_STEP_TIMEOUT_MS))),
      SESSION_STEP_TIMEOUT_MS,
    );
    signal.addEventListener("abort", onAbort, { once: true });
    try {
      cleanup = begin({
        resolve: (value) => finish(() => resolve(value)),
        reject: (error) => finish(() => reject(error)),
      });
      if (done) cleanup?.();
    } catch (error) {
      finish(() => reject(error));
    }
  });
}

function listen(socket: SessionSocket, handlers: Record<string, (event: never) => void>): () => void {
  for (const [type, handler] of Object.entries(handlers)) {
    socket.addEventListener(type as "error", handler as (event: unknown) => void);
  }
  return () => {
    for (const [type, handler] of Object.entries(handlers)) socket.removeEventListener(type, handler);
  };
}

type CloseEvent = { readonly code: number; readonly reason: string };

function waitOpen(socket: SessionSocket, signal: AbortSignal, platform: SessionPlatform): Promise<null> {
  return runStep<null>(STEP_SOCKET, signal, platform, ({ resolve, reject }) => {
    if (socket.readyState === OPEN) return void resolve(null);
    if (socket.readyState !== CONNECTING) {
      return void reject(new VantrelSocketError("WebSocket closed before it opened"));
    }
    return listen(socket, {
      open: () => resolve(null),
      error: () => reject(new VantrelSocketError("Unable to open the Vantrel WebSocket")),
      close: (event: CloseEvent) => reject(socketClosedError(event.code, event.reason)),
    });
  });
}

function authenticate(
  socket: SessionSocket,
  message: string,
  signal: AbortSignal,
  platform: SessionPlatform,
): Promise<string> {
  return runStep<string>(STEP_AUTHENTICATION, signal, platform, ({ resolve, reject }) => {
    const stop = listen(socket, {
      message: (event: { readonly data: unknown }) => {
        if (typeof event.data === "string") resolve(event.data);
        else reject(new VantrelSocketError("Vantrel authentication returned a non-text response"));
      },
      error: () => reject(new VantrelSocketError("Vantrel authentication transport failed")),
      close: (event: CloseEvent) => reject(socketClosedError(event.code, event.reason)),
    });
    socket.send(message);
    return stop;
  });
}

/** Turns an incompatible service into the login failure that asks for an update. */
function negotiationFailure(error: unknown): unknown {
  if (
    error instanceof TavixRemoteError &&
    (error.code === TavixErrorCode.IncompatibleSchema || error.code === TavixErrorCode.UnsupportedProtocol)
  ) {
    return new VantrelAuthenticationError("update-required", error.message, { cause: error });
  }
  return error;
}

/** Races a promise of the step's work against the signal and the step's timer. */
function timed<T>(
  name: string,
  signal: AbortSignal,
  platform: SessionPlatform,
  work: () => Promise<T>,
): Promise<T> {
  return runStep<T>(name, signal, platform, ({ resolve, reject }) => {
    work().then(resolve, reject);
    return undefined;
  });
}

/**
 * One complete connection attempt: socket, text authentication, Tavix negotiation and the
 * session information. Any failure closes the socket.
 */
export async function openSession(
  url: string,
  credentials: Credentials,
  signal: AbortSignal,
  platform: SessionPlatform = browserSessionPlatform,
): Promise<OpenedSession> {
  if (signal.aborted) throw connectionAbortedError();
  // Every codec must bind to the server's layout before a login proceeds; those not compiled yet
  // are compiled now, and a mismatch fails the attempt before anything is sent.
  compileServiceCodecs();
  const socket = platform.createSocket(url);
  socket.binaryType = "arraybuffer";
  const closed = new Promise<Error>((resolve) => {
    const stop = listen(socket, {
      error: () => {
        stop();
        resolve(new VantrelSocketError("Vantrel WebSocket failed"));
      },
      close: (event: CloseEvent) => {
        stop();
        resolve(socketClosedError(event.code, event.reason));
      },
    });
  });
  const close = (): void => {
    if (socket.readyState === CONNECTING || socket.readyState === OPEN) socket.close();
  };
  let client: TavixClient | undefined;
  try {
    await waitOpen(socket, signal, platform);
    const message = await authenticationMessage(
      credentials.username,
      credentials.password,
      platform.now(),
      platform.crypto,
    );
    const reply = await authenticate(socket, message, signal, platform);
    const refused = checkAuthenticationReply(reply, platform.now());
    if (refused) throw refused;
    const bound = await timed(STEP_NEGOTIATION, signal, platform, () =>
      platform
        .negotiate(new TavixWebSocketTransport(socket), {
          maximumMessageBytes: MAXIMUM_MESSAGE_BYTES,
          signal,
        })
        .catch((error: unknown) => Promise.reject(negotiationFailure(error))),
    );
    client = bound;
    const wire = await timed(STEP_SESSION, signal, platform, () =>
      bound.withSignal(signal, () => platform.readSessionInfo()),
    );
    if (signal.aborted) throw connectionAbortedError();
    setQuantityPrecision(wire.quantity_scale, wire.quantity_display_scale);
    const info: UserSession = Object.freeze({
      id: wire.id,
      username: wireText(wire.username),
      permissions: decodePermissions(
        wire.permissions,
        Array.from(wire.permission_bits, (name) => wireText(name)),
      ),
      wire,
    });
    return Object.freeze({ client: bound, info, closed, close });
  } catch (error) {
    client?.close(error);
    close();
    throw error;
  }
}
