import { spawnSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { SCREENS } from "../support/app-actions";
import {
  DEFAULT_SERVER_PORT,
  launchApp,
  lockServerPort,
  pressOnPage,
  root,
  waitForPage,
  type RunningApp,
} from "./app-harness";
import { XSession, waitFor } from "./x-session";

/** The tail of a page expression answering the centre of `element`. */
export const CENTRE = `const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// Page expressions (each the body of a function whose result comes back as JSON).
const FIELD = (index: number): string => `
  const element = document.querySelectorAll('section[aria-label="Accesso"] input')[${index}];
  if (!element) return null;
  ${CENTRE}`;
const TYPED = (index: number, text: string): string =>
  `return document.querySelectorAll('section[aria-label="Accesso"] input')[${index}]?.value === ${JSON.stringify(text)} ? true : null;`;
const FOCUSED = (index: number): string =>
  `return [...document.querySelectorAll('section[aria-label="Accesso"] input')].indexOf(document.activeElement) === ${index} ? true : null;`;

/** The mouse and keyboard of one run of the program on its display, as a user works it. */
export class DesktopUser {
  constructor(
    private readonly session: XSession,
    private readonly app: RunningApp,
    private readonly window: string,
    private readonly timeoutMs: number,
  ) {}

  xdotool(...args: string[]): Promise<string> {
    return this.session.tool("xdotool", args);
  }

  /** Clicks the centre that `expression` answers, once the page answers one that holds still. */
  press(what: string, expression: string, timeoutMs = this.timeoutMs): Promise<void> {
    return pressOnPage(this.session, this.app, this.window, what, expression, timeoutMs);
  }

  /** Logs in as a user types it, once the page is revealed and the window has the keyboard. */
  async logIn(user: string, password: string, loginMs: number): Promise<void> {
    // Each key goes once the page has taken the keys before it.
    const typed = (index: number, text: string): Promise<unknown> =>
      waitForPage(this.app, `the typed login field ${index}`, TYPED(index, text), this.timeoutMs);
    const focused = (index: number): Promise<unknown> =>
      waitForPage(this.app, `the focus in login field ${index}`, FOCUSED(index), this.timeoutMs);
    await waitFor(
      "the reveal",
      async () => ((await this.session.isShapedEmpty(this.window)) === false ? true : undefined),
      loginMs,
    );
    await this.press("the user name", FIELD(0), loginMs);
    await waitFor(
      "the keyboard focus on the window",
      async () => ((await this.xdotool("getwindowfocus")).trim() === this.window ? true : undefined),
      this.timeoutMs,
    );
    await focused(0);
    await this.xdotool("type", "--delay", "10", user);
    await typed(0, user);
    await this.xdotool("key", "Return");
    await focused(1);
    await this.xdotool("type", "--delay", "10", password);
    await typed(1, password);
    await this.xdotool("key", "Return");
  }
}

const BUILD_MS = 300_000;
const PEER_START_MS = 90_000;
/** The time a desktop run's set-up may take: the test build, then the peer's seed on a busy machine. */
export const CHOOSER_SETUP_MS = BUILD_MS + PEER_START_MS + 30_000;

/**
 * One desktop case of a file-chooser test build: the build made, the folder of the file its chooser
 * answers emptied, the peer on the server port of the program's build (held machine-wide), and a display.
 */
export class ChooserRun {
  app: RunningApp | undefined;

  private constructor(
    readonly host: string,
    readonly chosenDir: string,
    readonly peer: RunningPeer,
    readonly session: XSession,
    private readonly unlock: () => void,
  ) {}

  static async start(target: string, chosenDir: string): Promise<ChooserRun> {
    const built = spawnSync("cmake", ["--build", join(root, "build"), "--target", target], {
      encoding: "utf8",
      timeout: BUILD_MS,
    });
    if (built.status !== 0) throw new Error(`building the test host failed:\n${built.stdout}${built.stderr}`);
    rmSync(chosenDir, { recursive: true, force: true });
    mkdirSync(chosenDir, { recursive: true });
    const unlock = await lockServerPort();
    try {
      // The program reaches the server of its build: the peer listens there (the later port option wins).
      const peer = await startPeer({
        args: ["--port", String(DEFAULT_SERVER_PORT)],
        startTimeoutMs: PEER_START_MS,
      });
      if (peer.port !== DEFAULT_SERVER_PORT) throw new Error(`the peer listens on ${peer.port}`);
      return new ChooserRun(
        join(root, "build", "host", target),
        chosenDir,
        peer,
        await XSession.start(),
        unlock,
      );
    } catch (error) {
      unlock();
      throw error;
    }
  }

  /** Starts the program and answers its user once its main window is mapped. */
  async launch(timeoutMs: number): Promise<{ running: RunningApp; user: DesktopUser }> {
    const running = await launchApp(this.session, this.host);
    this.app = running;
    const window = await waitFor(
      "the mapped main window",
      () => this.session.findWindow("Vantrel"),
      timeoutMs,
    );
    return { running, user: new DesktopUser(this.session, running, window, timeoutMs) };
  }

  /** Saves the whole display as a screenshot `name`. */
  async shoot(name: string): Promise<void> {
    mkdirSync(SCREENS, { recursive: true });
    await this.session.tool("import", ["-window", "root", join(SCREENS, `${name}.png`)]);
  }

  async stop(): Promise<void> {
    await this.app?.stop();
    await this.session.stop();
    await this.peer.stop();
    this.unlock();
    rmSync(this.chosenDir, { recursive: true, force: true });
  }
}
