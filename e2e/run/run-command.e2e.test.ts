// The run command's checks before it builds anything: a taken port or a malformed one stops it at once,
// with a message that names the setting to change.
import { spawn } from "node:child_process";
import { createServer, type Server } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const STOP_MS = 10_000;

function run(env: Record<string, string>): Promise<{ code: number | null; output: string }> {
  const { DISPLAY: _display, ...base } = process.env;
  return new Promise((resolve, reject) => {
    const child = spawn(join(root, "scripts", "run"), [], {
      cwd: root,
      env: { ...base, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk: Buffer) => (output += String(chunk)));
    child.stderr.on("data", (chunk: Buffer) => (output += String(chunk)));
    const timer = setTimeout(() => {
      child.kill("SIGTERM");
      reject(new Error(`scripts/run did not stop within ${STOP_MS} ms: ${output}`));
    }, STOP_MS);
    child.on("error", reject);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

describe("scripts/run", () => {
  let taken: Server;
  let port = 0;

  beforeAll(async () => {
    taken = createServer();
    await new Promise<void>((resolve) => taken.listen(0, "127.0.0.1", resolve));
    const address = taken.address();
    port = typeof address === "object" && address ? address.port : 0;
  });

  afterAll(async () => {
    await new Promise((resolve) => taken.close(resolve));
  });

  it.each<[string, () => Record<string, string>, RegExp]>([
    [
      "a taken peer port",
      () => ({ VANTREL_PEER_PORT: String(port) }),
      /port \d+ on 127\.0\.0\.1 is already in use .*VANTREL_PEER_PORT/s,
    ],
    [
      "a taken browser port without a display",
      () => ({ VANTREL_PEER_PORT: "1", VANTREL_BROWSER_PORT: String(port) }),
      /port \d+ on 127\.0\.0\.1 is already in use .*VANTREL_BROWSER_PORT/s,
    ],
    ["a peer port that is no port", () => ({ VANTREL_PEER_PORT: "87a" }), /VANTREL_PEER_PORT must be a port/],
    ["a peer port out of range", () => ({ VANTREL_PEER_PORT: "70000" }), /VANTREL_PEER_PORT must be a port/],
  ])("stops before building on %s", async (_name, env, message) => {
    const { code, output } = await run(env());
    expect(code).toBe(1);
    expect(output).toMatch(message);
    expect(output).not.toContain("building");
  });
});
