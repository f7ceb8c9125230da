import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const binary = `${root}build/server/vantrel-peer`;
/** How long the peer may take to print its address. */
const START_TIMEOUT_MS = 10_000;

export interface RunningPeer {
  readonly url: string;
  readonly port: number;
  /** Calls the peer's loopback control surface. */
  control(action: string, body?: object): Promise<Record<string, unknown>>;
  stop(): Promise<void>;
}

/** Starts the built peer with the demo data on a free loopback port and its control surface on. */
export async function startPeer(): Promise<RunningPeer> {
  if (!existsSync(binary)) throw new Error(`The peer is not built: ${binary} (cmake --build build)`);
  const child: ChildProcess = spawn(
    binary,
    [
      "--address",
      "127.0.0.1",
      "--port",
      "0",
      "--control",
      "--quiet",
      "--data",
      "server/data/demo",
      "--tables",
      "server/generated",
    ],
    { cwd: root, stdio: ["ignore", "pipe", "inherit"] },
  );
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("The peer did not start")), START_TIMEOUT_MS);
    child.once("exit", (code) => reject(new Error(`The peer exited with ${code}`)));
    if (!child.stdout) return reject(new Error("The peer has no output"));
    createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      const match = /:(\d+)\/ws-dirpc/.exec(line);
      if (match) resolve(Number(match[1]));
      else reject(new Error(`Unexpected peer output: ${line}`));
    });
  });
  const base = `http://127.0.0.1:${port}`;
  return {
    url: `ws://127.0.0.1:${port}/ws-dirpc`,
    port,
    control: async (action, body = {}) => {
      const response = await fetch(`${base}/control/${action}`, {
        method: "POST",
        body: JSON.stringify(body),
      });
      const reply = (await response.json()) as Record<string, unknown>;
      if (!response.ok) throw new Error(`control ${action}: ${JSON.stringify(reply)}`);
      return reply;
    },
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      }),
  };
}
