import { describe, expect, it } from "vitest";
import { INSECURE_SERVER_MESSAGE, INVALID_SERVER_MESSAGE, serverUrl } from "../serverAddress";

describe("serverUrl", () => {
  it.each([
    ["127.0.0.1:8787", "ws://127.0.0.1:8787/ws-dirpc"],
    ["localhost:9000", "ws://localhost:9000/ws-dirpc"],
    ["[::1]:8787", "ws://[::1]:8787/ws-dirpc"],
    ["ws://127.0.0.2:8787/", "ws://127.0.0.2:8787/ws-dirpc"],
    ["wss://127.0.0.1:8787", "wss://127.0.0.1:8787/ws-dirpc"],
    ["server.example.com:443", "wss://server.example.com:443/ws-dirpc"],
    ["wss://server.example.com:80", "wss://server.example.com:80/ws-dirpc"],
    ["WSS://10.1.2.3:8443", "wss://10.1.2.3:8443/ws-dirpc"],
  ])("%s gives %s", (setting, url) => {
    expect(serverUrl(setting)).toBe(url);
  });

  it.each([
    ["ws://server.example.com:80", INSECURE_SERVER_MESSAGE],
    ["ws://127.example.com:80", INSECURE_SERVER_MESSAGE],
    ["http://127.0.0.1:8787", INVALID_SERVER_MESSAGE],
    ["127.0.0.1:8787/other", INVALID_SERVER_MESSAGE],
    ["user:pw@127.0.0.1:8787", INVALID_SERVER_MESSAGE],
    ["", INVALID_SERVER_MESSAGE],
  ])("refuses %j", (setting, message) => {
    expect(() => serverUrl(setting)).toThrow(message);
  });
});
