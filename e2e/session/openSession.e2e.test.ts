import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { TavixClient } from "@vantrel/tavix";
import { quantityDisplayScale, quantityScale } from "../../src/numbers/quantity";
import { clockOffset, HOUR_MS, resetClockOffset } from "../../src/security/authenticationMessage";
import { openSession } from "../../src/tavix/openSession";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { ADMIN, nodePlatform, until } from "./support";

let peer: RunningPeer;

beforeAll(async () => {
  peer = await startPeer();
});
afterAll(async () => {
  await peer?.stop();
});
afterEach(async () => {
  resetClockOffset();
  await peer.control("reset");
});

/** WebSocket sessions the peer holds (its control requests are not counted). */
const connections = async (): Promise<number> => Number((await peer.control("state")).connections);

describe("openSession against the peer", () => {
  it("opens a session and reads the session info; the password is in no frame and no log", async () => {
    const log = vi.spyOn(console, "error");
    const { platform, sent } = nodePlatform();
    const session = await openSession(peer.url, ADMIN, new AbortController().signal, platform);
    expect(session.client).toBeInstanceOf(TavixClient);
    expect(session.info).toMatchObject({ id: 1, username: "admin" });
    expect(session.info.permissions.clienti.ordini.DELETE).toBe(true);
    expect(session.info.permissions.statistiche.VIEW).toBe(true);
    expect([quantityScale(), quantityDisplayScale()]).toEqual([3, 2]);
    expect((await peer.control("state")).users).toContain("admin");

    const frames = sent.map((frame) => (typeof frame === "string" ? frame : new TextDecoder().decode(frame)));
    expect(frames[0]).toMatch(/^[0-9a-f]{80}admin$/);
    expect(frames.some((frame) => frame.includes(ADMIN.password))).toBe(false);
    expect(log.mock.calls.flat().some((entry) => String(entry).includes(ADMIN.password))).toBe(false);
    log.mockRestore();

    session.close();
    await expect(session.closed).resolves.toMatchObject({
      message: expect.stringMatching(/^Vantrel WebSocket closed \(code 1005|1000/),
    });
  });

  it("sends for a fixed clock exactly the message the peer computes", async () => {
    const at = 481_000 * HOUR_MS + 120_000;
    await peer.control("clock", { now_ms: at });
    const { platform, sent } = nodePlatform({ now: () => at });
    const session = await openSession(peer.url, ADMIN, new AbortController().signal, platform);
    expect(sent[0]).toBe(
      "00000000000756e88f0e5e1192bc1363d95d579511d32f242176f034578f780c5b4b8e23207ebb22admin",
    );
    session.close();
  });

  it("refuses a wrong password with wrong-login and leaves no socket open", async () => {
    const { platform, sockets } = nodePlatform();
    const attempt = openSession(
      peer.url,
      { username: "admin", password: "wrong" },
      new AbortController().signal,
      platform,
    );
    await expect(attempt).rejects.toMatchObject({
      name: "VantrelAuthenticationError",
      failure: "wrong-login",
      message: "The username or password is incorrect",
    });
    await until(() => sockets.every((s) => s.readyState === s.CLOSED));
    await until(async () => (await connections()) === 0);
  });

  it("learns the server's hour from a lag reply; the next attempt is accepted", async () => {
    await peer.control("clock", { offset_ms: 2 * HOUR_MS });
    const { platform } = nodePlatform();
    await expect(openSession(peer.url, ADMIN, new AbortController().signal, platform)).rejects.toMatchObject({
      failure: "client-lag",
    });
    expect(clockOffset()).toBe(2);
    const session = await openSession(peer.url, ADMIN, new AbortController().signal, platform);
    expect(session.info.username).toBe("admin");
    session.close();
  });

  it("reports an incompatible service as update-required", async () => {
    await peer.control("hello-ack", { patch: { serializationRevision: "flatweave-1999-01-01" } });
    const { platform } = nodePlatform();
    await expect(openSession(peer.url, ADMIN, new AbortController().signal, platform)).rejects.toMatchObject({
      name: "VantrelAuthenticationError",
      failure: "update-required",
      message: "Tavix HelloAck compatibility fields differ from the client manifest",
    });
    await until(async () => (await connections()) === 0);
  });

  it("fails on a binary authentication reply", async () => {
    await peer.control("login", { step: "auth", fault: "binary" });
    const { platform } = nodePlatform();
    await expect(openSession(peer.url, ADMIN, new AbortController().signal, platform)).rejects.toThrow(
      "Vantrel authentication returned a non-text response",
    );
  });

  const stalls = [
    ["WebSocket connection", 1, () => peer.control("login", { step: "upgrade", fault: "stall" })],
    ["Vantrel authentication", 2, () => peer.control("login", { step: "auth", fault: "stall" })],
    ["Tavix negotiation", 3, () => peer.control("login", { step: "hello", fault: "stall" })],
    [
      "Vantrel session initialization",
      4,
      () => peer.control("delay", { path: "general::get_session_info", ms: 5_000 }),
    ],
  ] as const;

  it.each(stalls)("times out a stalled %s step with its message (timers shrunk)", async (step, _, arm) => {
    await arm();
    const { platform, sockets } = nodePlatform({}, true);
    await expect(openSession(peer.url, ADMIN, new AbortController().signal, platform)).rejects.toThrow(
      `${step} did not complete within 30 seconds`,
    );
    await until(() => sockets.every((s) => s.readyState === s.CLOSED || s.readyState === s.CLOSING));
  });

  it.each(stalls)("aborts during the %s step", async (_, stepNumber, arm) => {
    await arm();
    const { platform, sockets, steps } = nodePlatform();
    const controller = new AbortController();
    const attempt = openSession(peer.url, ADMIN, controller.signal, platform);
    const failed = expect(attempt).rejects.toMatchObject({
      name: "AbortError",
      message: "The connection attempt was aborted",
    });
    await until(() => steps() === stepNumber);
    await new Promise((r) => setTimeout(r, 50));
    controller.abort();
    await failed;
    expect(steps()).toBe(stepNumber);
    await until(() => sockets.every((s) => s.readyState === s.CLOSED || s.readyState === s.CLOSING));
    await until(async () => (await connections()) === 0);
  });
});
