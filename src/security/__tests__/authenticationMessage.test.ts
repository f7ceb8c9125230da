import { createHash, createHmac } from "node:crypto";
import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import {
  authenticationMessage,
  checkAuthenticationReply,
  clockOffset,
  HOUR_MS,
  hourCounter,
  resetClockOffset,
} from "../authenticationMessage";
import { VantrelAuthenticationError } from "../errors";

const AT_481000 = 481_000 * HOUR_MS + 1_234;

afterEach(resetClockOffset);

describe("authenticationMessage", () => {
  it("starts with the big-endian counter in lower-case hex", async () => {
    const message = await authenticationMessage("admin", "x", AT_481000);
    expect(message.slice(0, 16)).toBe("00000000000756e8");
    expect(message.slice(16, 80)).toMatch(/^[0-9a-f]{64}$/);
    expect(message.slice(80)).toBe("admin");
  });

  it.each([
    [
      "admin",
      "vantrel-admin",
      "00000000000756e88f0e5e1192bc1363d95d579511d32f242176f034578f780c5b4b8e23207ebb22admin",
    ],
    [
      "Maria Rossi",
      "pässwörd",
      "00000000000756e8da7d634b204e085d7089feadd42d89d7e0712c69af95d7ca90fd7eb02bf8f4e8Maria Rossi",
    ],
  ])("for %s is the HMAC over the password digest, name as typed", async (user, password, expected) => {
    const message = await authenticationMessage(user, password, AT_481000);
    expect(message).toBe(expected);
    expect(message).not.toContain(password);
  });

  it("agrees with an independent HMAC for any hour, password and name", async () => {
    await fc.assert(
      fc.asyncProperty(fc.nat({ max: 2 ** 40 }), fc.string(), fc.string(), async (hour, password, user) => {
        const counter = Buffer.alloc(8);
        counter.writeBigUInt64BE(BigInt(hour));
        const digest = createHash("sha256").update(password, "utf8").digest();
        const tag = createHmac("sha256", counter).update(digest).digest("hex");
        const message = await authenticationMessage(user, password, hour * HOUR_MS + 59_999);
        expect(message).toBe(counter.toString("hex") + tag + user);
      }),
      { numRuns: 50 },
    );
  });

  it("adds the learned offset to the counter", async () => {
    checkAuthenticationReply("ERR_CLIENT_LAG:481002", AT_481000);
    const message = await authenticationMessage("admin", "x", AT_481000);
    expect(message.slice(0, 16)).toBe((481_002).toString(16).padStart(16, "0"));
  });

  it.each([-1, Number.NaN, 2 ** 53 * HOUR_MS])("refuses a clock reading of %s", (now) => {
    expect(() => hourCounter(now)).toThrow(
      expect.objectContaining({ failure: "client", message: "The local system clock is invalid" }),
    );
  });
});

describe("checkAuthenticationReply", () => {
  it("accepts OK", () => {
    expect(checkAuthenticationReply("OK", AT_481000)).toBeNull();
  });

  it.each([
    ["ERR_CLIENT_WRONG_LOGIN", "wrong-login", "The username or password is incorrect"],
    ["ERR_CLIENT_LOGIN_EXP", "expired", "The authentication request expired"],
    ["ERR_CLIENT_LAG:481000", "client-lag", "The client clock differs from the server clock"],
    ["ERR_INTERNAL", "internal", "The server could not complete authentication"],
    ["ERR_INERNAL", "internal", "The server could not complete authentication"],
    ["ERR_CLIENT", "client", "The authentication request is invalid"],
    ["ERR_CLIENT ", "unknown", "The server returned an unknown authentication response"],
    ["ok", "unknown", "The server returned an unknown authentication response"],
  ])("maps %j to %s", (reply, failure, message) => {
    const error = checkAuthenticationReply(reply, AT_481000);
    expect(error).toBeInstanceOf(VantrelAuthenticationError);
    expect(error).toMatchObject({ name: "VantrelAuthenticationError", failure, message });
  });

  it.each([
    ["ERR_CLIENT_LAG:481002", 2],
    ["ERR_CLIENT_LAG:480990", -10],
    ["ERR_CLIENT_LAG:48100x", 0],
    ["ERR_CLIENT_LAG:abc", 0],
    ["ERR_CLIENT_LAG:", 0],
    ["ERR_CLIENT_LAG:-3", 0],
  ])("a lag reply %j leaves the offset at %d", (reply, offset) => {
    expect(checkAuthenticationReply(reply, AT_481000)?.failure).toBe("client-lag");
    expect(clockOffset()).toBe(offset);
  });
});
