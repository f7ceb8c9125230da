import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { promisify } from "node:util";

const execFileAsync = promisify(execFile);

/** The fixed screen of every desktop test. */
export const SCREEN = Object.freeze({ width: 1280, height: 800 });

/** Upper bounds of the waits; a wait that runs out fails the test with what it waited for. */
const SERVER_START_MS = 10_000;
const POLL_MS = 50;

export const sleep = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it answers something other than undefined. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  timeoutMs: number,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(POLL_MS);
  }
}

function freeDisplayNumber(): number {
  for (let n = 90 + (process.pid % 50); n < 400; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error("no free X display number");
}

/** A process started by a test, with its collected standard error and its end. */
export class TestProcess {
  stderr = "";
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;

  constructor(readonly child: ChildProcess) {
    child.stderr?.setEncoding("utf8");
    child.stderr?.on("data", (chunk: string) => {
      this.stderr += chunk;
    });
    child.stdout?.resume();
    this.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  }

  get running(): boolean {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  async exit(timeoutMs: number): Promise<{ code: number | null; signal: NodeJS.Signals | null }> {
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`process did not end within ${timeoutMs} ms\n${this.stderr}`)),
        timeoutMs,
      );
    });
    try {
      return await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async stop(): Promise<void> {
    if (!this.running) return;
    this.child.kill("SIGTERM");
    await this.exit(5_000).catch(() => this.child.kill("SIGKILL"));
  }
}

/** Xvfb with a fixed screen and openbox as the window manager, on a free display number. */
export class XSession {
  private constructor(
    readonly display: string,
    private readonly server: TestProcess,
    private readonly windowManager: TestProcess,
  ) {}

  static async start(): Promise<XSession> {
    const number = freeDisplayNumber();
    const display = `:${number}`;
    const server = new TestProcess(
      spawn("Xvfb", [display, "-screen", "0", `${SCREEN.width}x${SCREEN.height}x24`, "-nolisten", "tcp"], {
        stdio: ["ignore", "ignore", "pipe"],
      }),
    );
    await waitFor(
      "the X server",
      () => (existsSync(`/tmp/.X11-unix/X${number}`) ? true : undefined),
      SERVER_START_MS,
    );
    const env = { ...process.env, DISPLAY: display };
    const windowManager = new TestProcess(spawn("openbox", [], { env, stdio: ["ignore", "ignore", "pipe"] }));
    const session = new XSession(display, server, windowManager);
    await waitFor(
      "the window manager",
      async () =>
        (await session.tool("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])).includes("window id")
          ? true
          : undefined,
      SERVER_START_MS,
    );
    return session;
  }

  get env(): NodeJS.ProcessEnv {
    return { ...process.env, DISPLAY: this.display };
  }

  /** Runs an X tool on this display and answers its standard output ("" when it fails). */
  async tool(file: string, args: string[]): Promise<string> {
    try {
      const { stdout } = await execFileAsync(file, args, { env: this.env, timeout: 10_000 });
      return stdout;
    } catch {
      return "";
    }
  }

  /** The whole screen as raw RGB bytes. */
  async screenshot(): Promise<Buffer> {
    const { stdout } = await execFileAsync("import", ["-window", "root", "-depth", "8", "rgb:-"], {
      env: this.env,
      encoding: "buffer",
      maxBuffer: SCREEN.width * SCREEN.height * 3 + 1024,
      timeout: 10_000,
    });
    return stdout;
  }

  /** The work area of the screen: x, y, width, height. */
  async workArea(): Promise<number[]> {
    const text = await this.tool("xprop", ["-root", "_NET_WORKAREA"]);
    return (text.split("=")[1] ?? "")
      .split(",")
      .slice(0, 4)
      .map((part) => Number(part.trim()));
  }

  /** The id of the visible (mapped) top-level window with that exact title, if any. */
  async findWindow(title: string): Promise<string | undefined> {
    const ids = (await this.tool("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]))
      .trim()
      .split("\n");
    return ids[0] !== "" ? ids[0] : undefined;
  }

  /** Position and size of a window on the screen: x, y, width, height. */
  async geometry(id: string): Promise<number[]> {
    const text = await this.tool("xwininfo", ["-id", id]);
    return ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"].map((field) =>
      Number(new RegExp(`${field}:\\s+(-?\\d+)`).exec(text)?.[1]),
    );
  }

  /** True while the window's bounding shape is empty (the cloak), false once it has none. */
  async isShapedEmpty(id: string): Promise<boolean | undefined> {
    const text = await this.tool("xwininfo", ["-shape", "-id", id]);
    if (text.includes("Window shape extents:  0x0+0+0")) return true;
    if (text.includes("No window shape defined")) return false;
    return undefined;
  }

  async stop(): Promise<void> {
    await this.windowManager.stop();
    await this.server.stop();
  }
}
