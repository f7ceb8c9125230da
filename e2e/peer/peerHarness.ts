import { spawn, type ChildProcess } from "node:child_process";
import { createHash, createHmac } from "node:crypto";
import { existsSync } from "node:fs";
import { connect, type NetConnectOpts, type Socket } from "node:net";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";
import { TavixWebSocketTransport, type TavixClient, type WebSocketLike } from "@vantrel/tavix";
import { connectService } from "../../src/tavix-api";

const root = fileURLToPath(new URL("../../", import.meta.url));
/** The peer built by the C++ build of the test command. */
export const PEER_EXECUTABLE = `${root}build/server/vantrel-peer`;
/** Limit for the peer to print the port it bound: it seeds its data first, slower on a busy machine. */
const START_TIMEOUT_MS = 30_000;
const HOUR_MS = 3_600_000;
/** The client asks for at most 4 MiB per message. */
const MAXIMUM_MESSAGE_BYTES = 4_194_304;

/** One running peer on a free loopback port, with its control surface. */
export interface RunningPeer {
  readonly port: number;
  readonly pid: number;
  readonly url: string;
  control(action: string, body?: unknown): Promise<Record<string, unknown>>;
  /** Ends the peer with SIGTERM, or SIGKILL to test what a crash leaves. */
  stop(signal?: NodeJS.Signals): Promise<void>;
}

/** How to start a peer other than the usual one. */
export interface PeerOptions {
  /** Its data set folder (`--data`), relative to the repository root or absolute. */
  readonly data?: string;
  /** More command-line options after the usual ones (`--db FILE`, `--reset-db`). */
  readonly args?: readonly string[];
  /** Another build of the peer than the test command's (the benchmarks' optimised one). */
  readonly executable?: string;
  /**
   * For suites that call what their user may not on purpose. Otherwise a call the peer refused for a
   * missing permission fails the suite when the peer stops or is reset: a screen must not offer it.
   */
  readonly allowRefusedCalls?: boolean;
  /** How long it may take to seed and listen (a benchmark's large data set takes longer). */
  readonly startTimeoutMs?: number;
}

/** A call of the log that the peer refused, as its `refused` field says why. */
interface RefusedCall {
  readonly path: string;
  readonly user: string;
  readonly refused?: string;
}

/** The calls the peer refused for a missing permission, one line each. */
async function refusedCalls(
  control: (action: string, body?: unknown) => Promise<Record<string, unknown>>,
): Promise<string[]> {
  const log = (await control("calls"))["calls"] as RefusedCall[];
  return log
    .filter((call) => call.refused !== undefined)
    .map((call) => `${call.path} as ${call.user}: ${call.refused ?? ""}`);
}

function refusalError(lines: readonly string[]): Error {
  return new Error(`the peer refused calls the user may not make:\n${lines.join("\n")}`);
}

export function peerIsBuilt(): boolean {
  return existsSync(PEER_EXECUTABLE);
}

/** Starts a peer with the demo data (or `options.data`) on a free loopback port, its control surface on. */
export async function startPeer(options: PeerOptions = {}): Promise<RunningPeer> {
  const args = ["--port", "0", "--control", "--quiet"];
  if (options.data !== undefined) args.push("--data", options.data);
  args.push(...(options.args ?? []));
  const child: ChildProcess = spawn(options.executable ?? PEER_EXECUTABLE, args, {
    cwd: root,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error("peer did not start")),
      options.startTimeoutMs ?? START_TIMEOUT_MS,
    );
    let seen = "";
    child.stdout?.on("data", (chunk: Buffer) => {
      seen += chunk.toString();
      const match = /127\.0\.0\.1:(\d+)/.exec(seen);
      if (match?.[1] !== undefined) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.once("exit", (code) => reject(new Error(`peer exited with ${String(code)}`)));
  });
  const control = async (action: string, body: unknown = {}): Promise<Record<string, unknown>> => {
    const response = await fetch(`http://127.0.0.1:${port}/control/${action}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    const reply = (await response.json()) as Record<string, unknown>;
    if (!response.ok) throw new Error(`control ${action} refused: ${JSON.stringify(reply)}`);
    return reply;
  };
  const checkedControl = async (action: string, body: unknown = {}): Promise<Record<string, unknown>> => {
    // A reset clears the call log, so what the suite did before it is checked first.
    if (action === "reset" && options.allowRefusedCalls !== true) {
      const refused = await refusedCalls(control);
      if (refused.length > 0) throw refusalError(refused);
    }
    return control(action, body);
  };
  const stop = async (signal: NodeJS.Signals = "SIGTERM"): Promise<void> => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    // A peer that no longer answers its control surface is stopped all the same.
    const refused =
      signal === "SIGTERM" && options.allowRefusedCalls !== true
        ? await refusedCalls(control).catch(() => [])
        : [];
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill(signal);
    await exited;
    if (refused.length > 0) throw refusalError(refused);
  };
  return Object.freeze({
    port,
    pid: child.pid ?? 0,
    url: `ws://127.0.0.1:${port}/ws-dirpc`,
    control: checkedControl,
    stop,
  });
}

/** The text authentication message for an hour counter. */
export function authenticationMessage(counter: number, password: string, username: string): string {
  const counterBytes = Buffer.alloc(8);
  counterBytes.writeBigUInt64BE(BigInt(counter));
  const digest = createHash("sha256").update(password, "utf8").digest();
  const tag = createHmac("sha256", counterBytes).update(digest).digest();
  return counterBytes.toString("hex") + tag.toString("hex") + username;
}

export function hourCounter(nowMs: number): number {
  return Math.floor(nowMs / HOUR_MS);
}

/** A socket to the peer, and the TCP connection under it (there once the socket is open). */
export function openSocket(url: string): { socket: WebSocket; connection: () => Socket | undefined } {
  let connection: Socket | undefined;
  const socket = new WebSocket(url, {
    // The peer offers no compression: asking for it only lengthens the upgrade.
    perMessageDeflate: false,
    // The connection is kept so that the frames of one turn can be written together (nodeWebSocket).
    // As ws's own: the request's path is the URL's, not a socket file's.
    createConnection: ((options: NetConnectOpts) => {
      connection = connect({ ...options, path: undefined } as NetConnectOpts);
      return connection;
    }) as typeof connect,
  });
  socket.binaryType = "arraybuffer";
  return { socket, connection: () => connection };
}

/** Sends the authentication message on an open socket and waits for the one text reply. */
async function login(socket: WebSocket, username: string, password: string, nowMs: number): Promise<string> {
  await new Promise<void>((resolve, reject) => {
    socket.once("open", () => resolve());
    socket.once("error", reject);
  });
  return new Promise<string>((resolve, reject) => {
    socket.once("message", (data: ArrayBuffer | Buffer, isBinary: boolean) =>
      isBinary ? reject(new Error("binary reply")) : resolve(data.toString()),
    );
    socket.once("close", () => reject(new Error("closed before the reply")));
    socket.send(authenticationMessage(hourCounter(nowMs), password, username));
  });
}

/** Opens the socket, sends the authentication message and waits for the one text reply. */
export async function authenticate(
  url: string,
  username: string,
  password: string,
  nowMs = Date.now(),
): Promise<{ socket: WebSocket; reply: string }> {
  const { socket } = openSocket(url);
  return { socket, reply: await login(socket, username, password, nowMs) };
}

/** Frames sent in one turn of the event loop that are written at most together, in one write. */
const FRAMES_PER_WRITE = 8;

/**
 * ws's socket as the Tavix transport sees a browser's. The frames the transport sends go out at once
 * as messages of their own, but up to FRAMES_PER_WRITE of those sent in one turn are written to the
 * connection together: a stream credit per item, each in a write of its own, would cost a trip through
 * the loopback's network stack for every item.
 */
export function nodeWebSocket(socket: WebSocket, connection: Socket): WebSocketLike {
  let corked = 0;
  const flush = (): void => {
    for (; corked > 0; corked--) connection.uncork();
  };
  return {
    get binaryType() {
      return socket.binaryType;
    },
    set binaryType(type: string) {
      socket.binaryType = type as WebSocket["binaryType"];
    },
    get readyState() {
      return socket.readyState;
    },
    send(data: Uint8Array) {
      if (corked === 0) setImmediate(flush);
      else if (corked === FRAMES_PER_WRITE) flush();
      connection.cork();
      corked++;
      socket.send(data);
    },
    close: (code?: number, reason?: string) => socket.close(code, reason),
    addEventListener: ((type: "message" | "error" | "close", listener: (event: never) => void) => {
      socket.addEventListener(type, listener as never);
    }) as WebSocketLike["addEventListener"],
  };
}

/** A logged-in Tavix session over a real socket, with the generated api bound to it. */
export interface PeerSession {
  readonly client: TavixClient;
  readonly socket: WebSocket;
  readonly closed: Promise<void>;
}

export async function openPeerSession(
  url: string,
  username: string,
  password: string,
  nowMs = Date.now(),
): Promise<PeerSession> {
  const { socket, connection } = openSocket(url);
  const reply = await login(socket, username, password, nowMs);
  if (reply !== "OK") {
    socket.close();
    throw new Error(`login refused: ${reply}`);
  }
  const tcp = connection();
  if (tcp === undefined) throw new Error("the socket opened without a connection of its own");
  const closed = new Promise<void>((resolve) => socket.once("close", () => resolve()));
  const transport = new TavixWebSocketTransport(nodeWebSocket(socket, tcp));
  const client = await connectService(transport, { maximumMessageBytes: MAXIMUM_MESSAGE_BYTES });
  return Object.freeze({ client, socket, closed });
}
