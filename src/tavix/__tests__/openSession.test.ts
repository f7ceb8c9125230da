import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TavixErrorCode, TavixRemoteError } from "@vantrel/tavix";
import type { TavixClient } from "@vantrel/tavix";
import { quantityDisplayScale, quantityScale, setQuantityPrecision } from "../../numbers/quantity";
import { clockOffset, HOUR_MS, resetClockOffset } from "../../security/authenticationMessage";
import { openSession, type SessionPlatform } from "../openSession";
import { fakePlatform, type FakeSocket } from "./fakeSocket";

// The real bindings compile every codec; these tests give their own negotiation instead.
vi.mock("../../tavix-api", () => ({ api: {}, connectService: vi.fn(), compileServiceCodecs: vi.fn() }));

const URL = "ws://127.0.0.1:8787/ws-dirpc";
const NOW = 481_000 * HOUR_MS + 5_000;
const CREDENTIALS = Object.freeze({ username: "Maria Rossi", password: "pässwörd" });

const fakeClient = { withSignal: (_: AbortSignal, run: () => unknown) => run(), close: vi.fn() };
const sessionInfo = {
  id: 7,
  permissions: new Uint8Array([0b101]),
  username: "Maria Rossi",
  permission_bits: ["articoli.DELETE", "articoli.LIST", "clienti.LIST", "nowhere.FLAG"],
  quantity_scale: 4,
  quantity_display_scale: 1,
};

function setup(overrides: Partial<SessionPlatform> = {}) {
  return fakePlatform({
    now: () => NOW,
    negotiate: () => Promise.resolve(fakeClient as unknown as TavixClient),
    readSessionInfo: () => Promise.resolve(sessionInfo as never),
    ...overrides,
  });
}

const tick = async (): Promise<void> => {
  await vi.advanceTimersByTimeAsync(0);
};

/** Opens the socket and waits until the authentication message was sent. */
async function untilAuthenticating(socket: FakeSocket): Promise<void> {
  socket.open();
  // Digest and HMAC run on the platform's own threads: poll with real turns of the event loop.
  const deadline = Date.now() + 10_000;
  while (socket.sent.length === 0 && Date.now() < deadline) await new Promise((r) => setImmediate(r));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  resetClockOffset();
  setQuantityPrecision(3, 2);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("openSession", () => {
  it("authenticates, negotiates and reads the session", async () => {
    const negotiate = vi.fn(() => Promise.resolve(fakeClient as unknown as TavixClient));
    const { platform, sockets } = setup({ negotiate });
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    const socket = sockets[0] as FakeSocket;
    expect(socket.url).toBe(URL);
    await untilAuthenticating(socket);
    const [message] = socket.sent as string[];
    expect(message).toMatch(/^00000000000756e8[0-9a-f]{64}Maria Rossi$/);
    expect(message).not.toContain(CREDENTIALS.password);
    socket.receive("OK");
    const session = await opening;
    expect(negotiate).toHaveBeenCalledWith(
      expect.anything(),
      expect.objectContaining({ maximumMessageBytes: 4_194_304 }),
    );
    expect(session.client).toBe(fakeClient);
    expect(session.info).toMatchObject({ id: 7, username: "Maria Rossi" });
    expect(session.info.permissions.articoli).toMatchObject({ DELETE: true, LIST: false });
    expect(session.info.permissions.clienti.LIST).toBe(true);
    expect([quantityScale(), quantityDisplayScale()]).toEqual([4, 1]);
    expect(Object.isFrozen(session)).toBe(true);

    socket.closeFromServer(1000, "bye");
    await expect(session.closed).resolves.toMatchObject({
      message: "Vantrel WebSocket closed (code 1000: bye)",
    });
    session.close();
    expect(socket.closeCalls).toBe(0);
  });

  it.each([
    ["ERR_CLIENT_WRONG_LOGIN", "wrong-login"],
    ["ERR_CLIENT_LOGIN_EXP", "expired"],
    ["ERR_INERNAL", "internal"],
    ["something else", "unknown"],
  ])("fails on the reply %j with %s and closes the socket", async (reply, failure) => {
    const { platform, sockets } = setup();
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    const socket = sockets[0] as FakeSocket;
    await untilAuthenticating(socket);
    socket.receive(reply);
    await expect(opening).rejects.toMatchObject({ name: "VantrelAuthenticationError", failure });
    expect(socket.closeCalls).toBe(1);
  });

  it("learns the offset from a lag reply and sends the corrected counter next time", async () => {
    const { platform, sockets } = setup();
    const first = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    await untilAuthenticating(sockets[0] as FakeSocket);
    (sockets[0] as FakeSocket).receive("ERR_CLIENT_LAG:481002");
    await expect(first).rejects.toMatchObject({ failure: "client-lag" });
    expect(clockOffset()).toBe(2);
    const second = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    await untilAuthenticating(sockets[1] as FakeSocket);
    expect(((sockets[1] as FakeSocket).sent[0] as string).slice(0, 16)).toBe(
      (481_002).toString(16).padStart(16, "0"),
    );
    (sockets[1] as FakeSocket).receive("OK");
    await expect(second).resolves.toBeDefined();
  });

  it.each([
    [
      "a binary reply",
      (s: FakeSocket) => s.receive(new ArrayBuffer(2)),
      "Vantrel authentication returned a non-text response",
    ],
    ["an error event", (s: FakeSocket) => s.fail(), "Vantrel authentication transport failed"],
    ["a close", (s: FakeSocket) => s.closeFromServer(1006), "Vantrel WebSocket closed (code 1006)"],
  ])("fails the text step on %s", async (_, event, message) => {
    const { platform, sockets } = setup();
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    const socket = sockets[0] as FakeSocket;
    await untilAuthenticating(socket);
    event(socket);
    await expect(opening).rejects.toThrow(message);
  });

  it.each([
    ["an error event", (s: FakeSocket) => s.fail(), "Unable to open the Vantrel WebSocket"],
    [
      "a close",
      (s: FakeSocket) => s.closeFromServer(1006, "refused"),
      "Vantrel WebSocket closed (code 1006: refused)",
    ],
  ])("fails the opening on %s", async (_, event, message) => {
    const { platform, sockets } = setup();
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    event(sockets[0] as FakeSocket);
    await expect(opening).rejects.toThrow(message);
  });

  it("times out a server that never answers the text step and closes the socket", async () => {
    const { platform, sockets } = setup();
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    const failed = expect(opening).rejects.toThrow(
      "Vantrel authentication did not complete within 30 seconds",
    );
    const socket = sockets[0] as FakeSocket;
    await untilAuthenticating(socket);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(socket.closeCalls).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(socket.closeCalls).toBe(1);
  });

  it("fails with the abort error when aborted during the negotiation", async () => {
    const { platform, sockets } = setup({ negotiate: () => new Promise<TavixClient>(() => undefined) });
    const controller = new AbortController();
    const opening = openSession(URL, CREDENTIALS, controller.signal, platform);
    const socket = sockets[0] as FakeSocket;
    await untilAuthenticating(socket);
    socket.receive("OK");
    await tick();
    controller.abort();
    await expect(opening).rejects.toMatchObject({
      name: "AbortError",
      message: "The connection attempt was aborted",
    });
    expect(socket.closeCalls).toBe(1);
  });

  it("fails at once, creating no socket, when the signal is already aborted", async () => {
    const { platform, sockets } = setup();
    const controller = new AbortController();
    controller.abort();
    await expect(openSession(URL, CREDENTIALS, controller.signal, platform)).rejects.toMatchObject({
      name: "AbortError",
    });
    expect(sockets).toHaveLength(0);
  });

  it.each([
    [TavixErrorCode.IncompatibleSchema, "update-required"],
    [TavixErrorCode.UnsupportedProtocol, "update-required"],
    [TavixErrorCode.Handler, undefined],
  ])("turns a negotiation failure with code %d into %s", async (code, failure) => {
    const refusal = new TavixRemoteError(
      code,
      "Tavix HelloAck compatibility fields differ from the client manifest",
    );
    const { platform, sockets } = setup({ negotiate: () => Promise.reject(refusal) });
    const opening = openSession(URL, CREDENTIALS, new AbortController().signal, platform);
    await untilAuthenticating(sockets[0] as FakeSocket);
    (sockets[0] as FakeSocket).receive("OK");
    const error = await opening.catch((e: unknown) => e);
    if (failure) expect(error).toMatchObject({ failure, message: refusal.message });
    else expect(error).toBe(refusal);
  });
});
