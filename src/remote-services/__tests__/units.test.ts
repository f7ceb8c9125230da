import { afterEach, describe, expect, it, vi } from "vitest";
import type { ConnectionFailure } from "@vantrel/plinthkit";
import { authenticationError, VantrelAuthenticationError } from "../../security/errors";
import { actionColumnDisplay } from "../actionColumnDisplay";
import { errorDetails, startErrorReporter } from "../errorReporter";
import {
  COOKIE_RENEWAL_MS,
  fileServerCookie,
  startFileServerCookie,
  UNFIT_TOKEN_MESSAGE,
} from "../fileServerCookie";
import { domainTags, invalidationDomains } from "../invalidationDomains";
import { remoteRetryPolicy, stoppedLoginResult } from "../retryPolicy";

const failure = (error: unknown, attempt = 0): ConnectionFailure => ({ kind: "connect", error, attempt });
const updateRequired = new VantrelAuthenticationError("update-required", "The server needs a newer client");

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("remoteRetryPolicy", () => {
  it.each([
    ["client-lag at attempt 0", authenticationError("client-lag"), 0, false, 0],
    ["expired at attempt 0", authenticationError("expired"), 0, false, 0],
    ["client-lag again, never connected", authenticationError("client-lag"), 1, false, null],
    ["client-lag again after a connection", authenticationError("client-lag"), 1, true, 2000],
    ["wrong login", authenticationError("wrong-login"), 0, true, null],
    ["invalid request", authenticationError("client"), 3, true, null],
    ["update required", updateRequired, 0, true, null],
    ["a socket error before any connection", new Error("socket"), 0, false, null],
    ["a socket error after a connection", new Error("socket"), 2, true, 4000],
    ["the backoff's ceiling", new Error("socket"), 9, true, 30_000],
  ])("%s", (_, error, attempt, connected, delay) => {
    expect(remoteRetryPolicy(failure(error, attempt), connected)).toBe(delay);
  });

  it.each([
    [authenticationError("wrong-login"), "wrong-login"],
    [updateRequired, "update-required"],
    [authenticationError("internal"), "unavailable"],
    [new Error("socket"), "unavailable"],
  ])("a stop for %o tells the login page %s", (error, result) => {
    expect(stoppedLoginResult(failure(error))).toBe(result);
  });
});

describe("invalidation domains", () => {
  it("knows the 14 server domains; shared tags are listed once", () => {
    expect(invalidationDomains.size).toBe(14);
    expect(domainTags(["articoli", "giacenze"]).filter((tag) => tag === "articoli")).toHaveLength(1);
    expect(domainTags(["anagrafiche"])).toContain("settings_anagrafiche::get_named_list_members_table");
    expect(domainTags(["user-profile"])).toEqual(["settings_user::get_profile"]);
  });
});

describe("actionColumnDisplay", () => {
  it.each([
    [[false, false, false], "3.5rem", true],
    [[true], "3.5rem", false],
    [[true, false, true], "7rem", false],
    [[], "3.5rem", true],
  ])("%o gives %s, hidden %s", (flags, width, hidden) => {
    expect(actionColumnDisplay(...flags)).toEqual({ width, hidden });
  });
});

describe("file-server cookie", () => {
  it.each([
    ["abc", "AUTH=abc; path=/; samesite=lax"],
    ["abc:1767225600", "AUTH=abc:1767225600; expires=Thu, 01 Jan 2026 00:00:00 GMT; path=/; samesite=lax"],
    [
      "abc:1767225600:sig",
      "AUTH=abc:1767225600:sig; expires=Thu, 01 Jan 2026 00:00:00 GMT; path=/; samesite=lax",
    ],
    ["abc:x1", "AUTH=abc:x1; path=/; samesite=lax"],
    ["abc:" + "9".repeat(400), `AUTH=abc:${"9".repeat(400)}; path=/; samesite=lax`],
    // A token that would end the value or add attributes of its own is refused.
    ["abc; domain=example.com", null],
    ["abc;path=/files", null],
    ["abc,def", null],
    ["a b", null],
    ['a"b', null],
    ["a\\b", null],
    ["a\nb", null],
    ["abcè", null],
  ])("token %j", (token, cookie) => {
    expect(fileServerCookie(token)).toBe(cookie);
  });

  it("sets nothing for a token a cookie cannot hold, and logs the fault without the token", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const cookies: string[] = [];
    const stop = startFileServerCookie(
      () => Promise.resolve("secret; domain=example.com"),
      (cookie) => cookies.push(cookie),
    );
    await Promise.resolve();
    await Promise.resolve();
    stop();
    expect(cookies).toEqual([]);
    expect(log).toHaveBeenCalledWith(
      "Fileserver authentication failed",
      expect.objectContaining({ message: UNFIT_TOKEN_MESSAGE }),
    );
    expect(JSON.stringify(log.mock.calls.map((call) => call.map(String)))).not.toContain("secret");
  });

  it("renews every hour while it runs, logs failures, and ignores a late answer after the stop", async () => {
    vi.useFakeTimers();
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const cookies: string[] = [];
    const answers = [() => Promise.resolve("t1"), () => Promise.reject(new Error("down"))];
    let late!: (token: string) => void;
    const login = vi.fn(() => answers.shift()?.() ?? new Promise<string>((resolve) => (late = resolve)));
    const stop = startFileServerCookie(login, (cookie) => cookies.push(cookie));
    await vi.advanceTimersByTimeAsync(0);
    expect(cookies).toEqual(["AUTH=t1; path=/; samesite=lax"]);
    await vi.advanceTimersByTimeAsync(COOKIE_RENEWAL_MS);
    expect(log).toHaveBeenCalledWith("Fileserver authentication failed", expect.any(Error));
    await vi.advanceTimersByTimeAsync(COOKIE_RENEWAL_MS);
    expect(login).toHaveBeenCalledTimes(3);
    stop();
    late("t3");
    await vi.advanceTimersByTimeAsync(COOKIE_RENEWAL_MS * 2);
    expect(login).toHaveBeenCalledTimes(3);
    expect(cookies).toHaveLength(1);
  });
});

describe("error reporter", () => {
  it.each([
    [Object.assign(new Error("boom"), { stack: "at here" }), '{"stack":"at here","message":"boom"}'],
    [{ a: 1 }, '{"a":1}'],
    ["text", '"text"'],
    [undefined, "undefined"],
    [1n, "1"],
  ])("details of %o", (value, details) => {
    expect(JSON.parse(JSON.stringify(errorDetails(value)))).toBe(details);
  });

  it("falls back to the text form for a cyclic value", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(errorDetails(cyclic)).toBe("[object Object]");
  });

  it("reports rejections and errors of the window, logs a failed report once, and stops", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const target = new EventTarget();
    const report = vi.fn((_message: string, _details: string) => Promise.reject(new Error("offline")));
    const stop = startErrorReporter(target as unknown as Window, report);
    const rejection = Object.assign(new Event("unhandledrejection"), { reason: new Error("lost") });
    const error = Object.assign(new Event("error"), { error: "bad" });
    target.dispatchEvent(rejection);
    target.dispatchEvent(error);
    expect(report.mock.calls.map(([message]) => message)).toEqual(["lost", "bad"]);
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toHaveBeenCalledTimes(2);
    expect(report).toHaveBeenCalledTimes(2);
    stop();
    target.dispatchEvent(error);
    expect(report).toHaveBeenCalledTimes(2);
  });
});
