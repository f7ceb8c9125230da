import { spawn } from "node:child_process";
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { PageInspector, freePort } from "./page-inspector";
import { TestProcess, XSession, sleep, waitFor } from "./x-session";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
/** The program as it ships: the interface's desktop build embedded, reaching the server of its build. */
export const PROGRAM = join(root, "build", "host", "vantrel");
const PEER = join(root, "build", "server", "vantrel-peer");
/** The server address the desktop build uses when it is built without a setting. */
export const DEFAULT_SERVER_PORT = 8787;
const START_MS = 15_000;
const LOCK_MS = 300_000;
/** One run at a time on this machine holds the default server port; others wait for it. */
const LOCK_PATH = join(tmpdir(), `vantrel-desktop-app-${DEFAULT_SERVER_PORT}.lock`);

export function requireBuilt(path: string): string {
  if (!existsSync(path))
    throw new Error(`${path} is missing: build it first (scripts/test builds everything)`);
  return path;
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Takes the machine-wide lock of the default server port; answers its release. */
export async function lockServerPort(): Promise<() => void> {
  await waitFor(
    `the lock ${LOCK_PATH}`,
    () => {
      try {
        const fd = openSync(LOCK_PATH, "wx");
        writeFileSync(fd, String(process.pid));
        closeSync(fd);
        return true;
      } catch {
        // A lock left by a run that has ended is taken over.
        const owner = Number(readFileSync(LOCK_PATH, { encoding: "utf8", flag: "a+" }));
        if (!Number.isInteger(owner) || owner <= 0 || !alive(owner)) rmSync(LOCK_PATH, { force: true });
        return undefined;
      }
    },
    LOCK_MS,
  );
  return () => rmSync(LOCK_PATH, { force: true });
}

/** The peer on the default address, with its control surface. */
export class DefaultPeer {
  private constructor(private readonly process: TestProcess) {}

  static async start(): Promise<DefaultPeer> {
    const child = spawn(requireBuilt(PEER), ["--port", String(DEFAULT_SERVER_PORT), "--control", "--quiet"], {
      cwd: root,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk: string) => (stdout += chunk));
    const peer = new TestProcess(child);
    await waitFor(
      "the peer on the default server port",
      () => {
        if (stdout.includes("listening on")) return true;
        if (!peer.running) throw new Error(`the peer did not start (is the port taken?): ${peer.stderr}`);
        return undefined;
      },
      START_MS,
    );
    return new DefaultPeer(peer);
  }

  async control(action: string, body: unknown = {}): Promise<Record<string, unknown>> {
    const response = await fetch(`http://127.0.0.1:${DEFAULT_SERVER_PORT}/control/${action}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    const reply = (await response.json()) as Record<string, unknown>;
    if (!response.ok) throw new Error(`control ${action} refused: ${JSON.stringify(reply)}`);
    return reply;
  }

  stop(): Promise<void> {
    return this.process.stop();
  }
}

/**
 * The peer on the server port of the program's build (held machine-wide, the later port option
 * winning) and a display of its own, for the runs of one suite.
 */
export class DesktopPeer {
  app: RunningApp | undefined;

  private constructor(
    readonly peer: RunningPeer,
    readonly session: XSession,
    private readonly unlock: () => void,
  ) {}

  static async start(startTimeoutMs: number): Promise<DesktopPeer> {
    const unlock = await lockServerPort();
    let peer: RunningPeer | undefined;
    try {
      peer = await startPeer({ args: ["--port", String(DEFAULT_SERVER_PORT)], startTimeoutMs });
      if (peer.port !== DEFAULT_SERVER_PORT) throw new Error(`the peer listens on ${peer.port}`);
      return new DesktopPeer(peer, await XSession.start(), unlock);
    } catch (error) {
      await peer?.stop();
      unlock();
      throw error;
    }
  }

  /** Starts the program on the display; it stops with the rest. */
  async launch(): Promise<RunningApp> {
    this.app = await launchApp(this.session);
    return this.app;
  }

  /** Starts the program and answers it once its main window is mapped and its page can be read. */
  async open(timeoutMs: number): Promise<OpenedApp> {
    const running = await this.launch();
    const window = await waitFor(
      "the mapped main window",
      () => this.session.findWindow("Vantrel"),
      timeoutMs,
    );
    const page = await running.page();
    return {
      running,
      window,
      page,
      press: (what, expression, pressMs = timeoutMs) =>
        pressOnPage(this.session, running, window, what, expression, pressMs),
      logIn: (username, password, loginMs) =>
        logIn(this.session, running, window, username, password, loginMs),
    };
  }

  async stop(): Promise<void> {
    await this.app?.stop();
    await this.session.stop();
    await this.peer.stop();
    this.unlock();
  }
}

/** The peer of the desktop suite whose `describe` calls this: started before its cases, stopped after them. */
export function desktopPeerOfSuite(startTimeoutMs = 90_000): () => DesktopPeer {
  let run: DesktopPeer | undefined;
  beforeAll(async () => {
    run = await DesktopPeer.start(startTimeoutMs);
  }, startTimeoutMs * 2);
  afterAll(() => run?.stop());
  return () => {
    if (!run) throw new Error("the desktop suite's peer did not start");
    return run;
  };
}

/** The program that `DesktopPeer.open` started, with the user's pointer and keyboard on its window. */
export interface OpenedApp {
  running: RunningApp;
  window: string;
  page: PageInspector;
  /** Clicks the centre that `expression` answers (see `pressOnPage`). */
  press(what: string, expression: string, timeoutMs?: number): Promise<void>;
  /** Logs in as a user types it (see `logIn`). */
  logIn(username: string, password: string, timeoutMs: number): Promise<void>;
}

/** One run of the program, with the inspector of its page once asked for. */
export class RunningApp {
  private inspector: PageInspector | undefined;

  constructor(
    readonly process: TestProcess,
    private readonly inspectorPort: number,
    private readonly home: string,
  ) {}

  /** The addresses the system's handler was asked to open, in order. */
  opened(): string[] {
    const path = join(this.home, OPENED_FILE);
    return existsSync(path)
      ? readFileSync(path, "utf8")
          .split("\n")
          .filter((line) => line !== "")
      : [];
  }

  async page(): Promise<PageInspector> {
    this.inspector ??= await PageInspector.connect(this.inspectorPort, "vantrel://localhost/");
    return this.inspector;
  }

  async stop(): Promise<void> {
    this.inspector?.close();
    await this.process.stop();
    // The web view's processes may still be writing their caches for a moment: a folder that
    // cannot go yet is tried again later.
    const remove = (): void =>
      rmSync(this.home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    try {
      remove();
    } catch {
      setTimeout(() => {
        try {
          remove();
        } catch {
          // Left in the temporary folder.
        }
      }, 5_000).unref();
    }
  }
}

const OPENED_FILE = "opened.txt";
const OPENER_SCHEMES = ["http", "https", "mailto", "tel"];

/**
 * Makes a recording script the user's default handler of the opener's schemes, so that the system's
 * handler of a run writes what it was asked to open into the run's folder and never starts a browser.
 */
function installRecordingOpener(home: string): void {
  const script = join(home, "opener.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(home, OPENED_FILE)}'\n`, { mode: 0o755 });
  mkdirSync(join(home, "data", "applications"), { recursive: true });
  const types = OPENER_SCHEMES.map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(
    join(home, "data", "applications", "vantrel-test-opener.desktop"),
    "[Desktop Entry]\nType=Application\nName=Vantrel test opener\nNoDisplay=true\n" +
      `Exec=${script} %u\nMimeType=${types.join(";")};\n`,
  );
  writeFileSync(
    join(home, "config", "mimeapps.list"),
    `[Default Applications]\n${types.map((type) => `${type}=vantrel-test-opener.desktop\n`).join("")}`,
  );
}

/**
 * Starts the program on the session's display. It keeps its web-view profile in a folder of its
 * own, the text caret does not blink, so that still screens compare equal, and links handed to the
 * system's handler are only recorded (`RunningApp.opened`).
 */
export async function launchApp(session: XSession, program = PROGRAM): Promise<RunningApp> {
  const home = mkdtempSync(join(tmpdir(), "vantrel-app-"));
  mkdirSync(join(home, "config", "gtk-3.0"), { recursive: true });
  writeFileSync(join(home, "config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=false\n");
  installRecordingOpener(home);
  const inspectorPort = await freePort();
  const child = spawn(requireBuilt(program), [], {
    env: {
      ...session.env,
      GSETTINGS_BACKEND: "memory",
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      MESA_SHADER_CACHE_DISABLE: "true",
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  return new RunningApp(new TestProcess(child), inspectorPort, home);
}

/** Polls a page expression until it answers something other than null or undefined. */
export async function waitForPage<T>(
  app: RunningApp,
  what: string,
  expression: string,
  timeoutMs: number,
): Promise<T> {
  const page = await app.page();
  return waitFor<T>(
    what,
    async () => {
      const value = await page.evaluate<T | null | undefined>(expression);
      return value === null ? undefined : value;
    },
    timeoutMs,
  );
}

/** Two screenshots in a row that are equal, some time apart: the screen at rest. */
export async function steadyScreenshot(session: XSession, timeoutMs: number): Promise<Buffer> {
  let previous = await session.screenshot();
  return waitFor(
    "a still screen",
    async () => {
      await sleep(300);
      const next = await session.screenshot();
      const still = next.equals(previous);
      previous = next;
      return still ? next : undefined;
    },
    timeoutMs,
  );
}

/** Clicks the page element whose centre (CSS pixels, the screen's ratio being 1) the expression answers. */
export async function pressOnPage(
  session: XSession,
  app: RunningApp,
  window: string,
  what: string,
  expression: string,
  timeoutMs: number,
): Promise<void> {
  // Pressed only once it holds still: a menu or a sidebar that is still sliding in would take the
  // press somewhere else.
  const deadline = Date.now() + timeoutMs;
  let point = await waitForPage<{ x: number; y: number }>(app, what, expression, timeoutMs);
  for (;;) {
    await sleep(100);
    const now = await waitForPage<{ x: number; y: number }>(
      app,
      what,
      expression,
      Math.max(1, deadline - Date.now()),
    );
    if (Math.abs(now.x - point.x) < 0.5 && Math.abs(now.y - point.y) < 0.5) break;
    if (Date.now() > deadline) throw new Error(`${what} did not hold still within ${timeoutMs} ms`);
    point = now;
  }
  const [left = 0, top = 0] = await session.geometry(window);
  await session.tool("xdotool", [
    "mousemove",
    String(Math.round(left + point.x)),
    String(Math.round(top + point.y)),
  ]);
  await session.tool("xdotool", ["click", "1"]);
}

const LOGIN_FIELD = (index: number): string => `
  const element = document.querySelectorAll('section[aria-label="Accesso"] input')[${index}];
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;

/**
 * Logs in as a user types it, once the page is revealed and the window has the keyboard: the user
 * name, Enter, the password, Enter; each key goes once the page has taken the keys before it.
 */
export async function logIn(
  session: XSession,
  app: RunningApp,
  window: string,
  username: string,
  password: string,
  timeoutMs: number,
): Promise<void> {
  const xdotool = (...args: string[]): Promise<string> => session.tool("xdotool", args);
  const field = (index: number, check: string): string =>
    `const field = document.querySelectorAll('section[aria-label="Accesso"] input')[${index}]; return ${check} ? true : null;`;
  const focused = (index: number): Promise<unknown> =>
    waitForPage(
      app,
      `the focus in login field ${index}`,
      field(index, "field === document.activeElement"),
      timeoutMs,
    );
  const typed = async (index: number, text: string): Promise<void> => {
    await focused(index);
    await xdotool("type", "--delay", "10", text);
    await waitForPage(
      app,
      `the typed login field ${index}`,
      field(index, `field?.value === ${JSON.stringify(text)}`),
      timeoutMs,
    );
    await xdotool("key", "Return");
  };
  await waitFor(
    "the reveal",
    async () => ((await session.isShapedEmpty(window)) === false ? true : undefined),
    timeoutMs,
  );
  await pressOnPage(session, app, window, "the user name", LOGIN_FIELD(0), timeoutMs);
  await waitFor(
    "the keyboard focus on the window",
    async () => ((await xdotool("getwindowfocus")).trim() === window ? true : undefined),
    timeoutMs,
  );
  await typed(0, username);
  await typed(1, password);
}
