import type { SessionPlatform, SessionSocket } from "../openSession";

/** A WebSocket stand-in driven by the test: it records what is sent and fires what it is told. */
export class FakeSocket implements SessionSocket {
  readonly #events = new EventTarget();
  binaryType = "blob";
  readyState = 0;
  readonly sent: (string | Uint8Array)[] = [];
  closeCalls = 0;

  constructor(readonly url: string) {}

  send(data: string | Uint8Array): void {
    this.sent.push(data);
  }

  close(): void {
    this.closeCalls += 1;
    this.readyState = 2;
  }

  open(): void {
    this.readyState = 1;
    this.#events.dispatchEvent(new Event("open"));
  }

  receive(data: unknown): void {
    this.#events.dispatchEvent(Object.assign(new Event("message"), { data }));
  }

  fail(): void {
    this.#events.dispatchEvent(new Event("error"));
  }

  closeFromServer(code: number, reason = ""): void {
    this.readyState = 3;
    this.#events.dispatchEvent(Object.assign(new Event("close"), { code, reason }));
  }

  addEventListener(type: string, listener: (event: never) => void): void {
    this.#events.addEventListener(type, listener as unknown as EventListener);
  }

  removeEventListener(type: string, listener: (event: never) => void): void {
    this.#events.removeEventListener(type, listener as unknown as EventListener);
  }
}

/** A platform over fake sockets; negotiation and the session read are the test's. */
export function fakePlatform(overrides: Partial<SessionPlatform> = {}): {
  platform: SessionPlatform;
  sockets: FakeSocket[];
} {
  const sockets: FakeSocket[] = [];
  const platform: SessionPlatform = {
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    now: () => Date.now(),
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    crypto: globalThis.crypto,
    negotiate: () => Promise.reject(new Error("no negotiation in this test")),
    readSessionInfo: () => Promise.reject(new Error("no session in this test")),
    ...overrides,
  };
  return { platform, sockets };
}
