import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, readlinkSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { PageInspector, freePort } from "./page-inspector";
import { SCREEN, TestProcess, XSession, waitFor } from "./x-session";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const build = join(root, "build", "host");
// The test page's colour (fixture/page/assets/page-00000000.css).
const PAGE_COLOUR = [32, 160, 96];
const START_MS = 30_000;
const REVEAL_MS = 30_000;
const EXIT_MS = 10_000;
// Where the test page saves its file (fixture/page/assets/page-00000000.js).
const EXPORT_PATH = "/tmp/vantrel-e2e-export.txt";
// The file a page opens and leaves open when it is reloaded.
const LEFT_OPEN_PATH = "/tmp/vantrel-e2e-left-open.txt";

function hostBinary(name: string): string {
  const path = join(build, name);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the host first (cmake --build build)`);
  return path;
}

/** The files a process holds open. */
function openFiles(pid: number | undefined): string[] {
  const folder = `/proc/${pid}/fd`;
  return readdirSync(folder).flatMap((fd) => {
    try {
      return [readlinkSync(join(folder, fd))];
    } catch {
      return [];
    }
  });
}

function countPageColour(screen: Buffer): number {
  let count = 0;
  for (let i = 0; i + 2 < screen.length; i += 3) {
    if (screen[i] === PAGE_COLOUR[0] && screen[i + 1] === PAGE_COLOUR[1] && screen[i + 2] === PAGE_COLOUR[2])
      count++;
  }
  return count;
}

describe("desktop host under Xvfb", () => {
  let session: XSession;
  let baseline: Buffer;
  const started: TestProcess[] = [];

  const launch = (name: string, env: NodeJS.ProcessEnv = {}): TestProcess => {
    const host = new TestProcess(
      spawn(hostBinary(name), [], {
        // The file chooser keeps its settings in memory: there is no session bus here.
        env: { ...session.env, GSETTINGS_BACKEND: "memory", ...env },
        stdio: ["ignore", "pipe", "pipe"],
      }),
    );
    started.push(host);
    return host;
  };

  beforeAll(async () => {
    session = await XSession.start();
    baseline = await session.screenshot();
  });

  afterEach(async () => {
    await Promise.all(started.splice(0).map((host) => host.stop()));
  });

  afterAll(async () => {
    await session?.stop();
  });

  it("draws nothing before the reveal, then shows the whole page maximized over the work area", async () => {
    const host = launch("vantrel-e2e");
    const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);

    // Every screenshot taken before the page asked for the reveal is the bare screen.
    let cloakedShots = 0;
    await waitFor(
      "the page to ask for the reveal",
      async () => {
        const shot = await session.screenshot();
        if (host.stderr.includes("Hello, revealing!")) return true;
        expect(shot.equals(baseline), "a frame reached the screen before the reveal").toBe(true);
        cloakedShots++;
        return undefined;
      },
      REVEAL_MS,
    );
    expect(cloakedShots).toBeGreaterThanOrEqual(3);

    const area = await session.workArea();
    expect(area).toEqual([0, 0, SCREEN.width, SCREEN.height]);
    await waitFor(
      "the page's colour over the whole screen",
      async () =>
        countPageColour(await session.screenshot()) === SCREEN.width * SCREEN.height ? true : undefined,
      REVEAL_MS,
    );
    expect(await session.geometry(window)).toEqual(area);
    await waitFor(
      "the page's report",
      () => (host.stderr.includes("explicit maximize:") ? true : undefined),
      REVEAL_MS,
    );
    expect(host.stderr).toContain('bridge: reveal_desktop_window -> {"ok":true,"value":null}');
    expect(host.stderr).toContain('bridge: window:is_maximized -> {"ok":true,"value":true}');
    expect(host.stderr).toContain(
      `inner=${SCREEN.width}x${SCREEN.height} viewport=${SCREEN.width}x${SCREEN.height}`,
    );
    expect(host.stderr).toContain(
      // The answer's text, as the trace writes it in JSON.
      'explicit maximize: window:maximize not allowed by the grants of window \\"main\\"',
    );

    await waitFor(
      "the resize events",
      () => (host.stderr.includes("Hello, resized") ? true : undefined),
      REVEAL_MS,
    );
    expect(host.stderr).toContain(`resized 800x600 ${SCREEN.width}x${SCREEN.height} maximized=true`);
    await waitFor(
      "the page's colour again",
      async () =>
        countPageColour(await session.screenshot()) === SCREEN.width * SCREEN.height ? true : undefined,
      REVEAL_MS,
    );

    // A save dialog on the main thread: the page keeps talking to the host while it is open, and
    // the path picked in it may then be created, written and closed.
    rmSync(EXPORT_PATH, { force: true });
    await session.tool("xdotool", ["key", "F9"]);
    const dialog = await waitFor("the save dialog", () => session.findWindow("Salva esportazione"), START_MS);
    await waitFor(
      "an answer while the dialog is open",
      () => (host.stderr.includes("while the dialog is open: version 0.1.0") ? true : undefined),
      START_MS,
    );
    await session.tool("xdotool", ["windowactivate", "--sync", dialog]);
    await session.tool("xdotool", ["key", "Return"]);
    await waitFor(
      "the saved file",
      () => (host.stderr.includes(`saved ${EXPORT_PATH}`) ? true : undefined),
      START_MS,
    );
    expect(readFileSync(EXPORT_PATH, "utf8")).toBe("prima riga\nseconda riga\n");
    rmSync(EXPORT_PATH, { force: true });
    await waitFor(
      "the dialog to close",
      async () => ((await session.findWindow("Salva esportazione")) === undefined ? true : undefined),
      START_MS,
    );

    // The page closes the window on a press, as the frame's close button does.
    await session.tool("xdotool", ["mousemove", "640", "400", "click", "1"]);
    expect(await host.exit(EXIT_MS)).toEqual({ code: 0, signal: null });
  });

  it("lets a reloaded page's listeners go, so the new page's callback gets each event once", async () => {
    const port = await freePort();
    const host = launch("vantrel-e2e", { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
    const page = await PageInspector.connect(port, "vantrel://localhost/");
    try {
      // The test page listens with its first callback, then restores and maximizes the window once.
      const report = "Hello, resized 800x600 1280x800 maximized=true!";
      const reports = (): number => host.stderr.split("Hello, resized").length - 1;
      await waitFor("the first page's resize events", () => (reports() === 1 ? true : undefined), REVEAL_MS);
      expect(host.stderr).toContain(report);
      // A reload (the web view's context menu offers one) makes the same page afresh.
      await page.evaluate("location.reload(); return true;");
      await waitFor(
        "the reloaded page's resize events",
        () => (reports() === 2 ? true : undefined),
        REVEAL_MS,
      );
      expect(host.stderr.split(report).length - 1, host.stderr).toBe(2);
    } finally {
      page.close();
    }
  });

  it("closes the files that a reloaded page left open", async () => {
    rmSync(LEFT_OPEN_PATH, { force: true });
    const port = await freePort();
    const host = launch("vantrel-e2e", { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
    const page = await PageInspector.connect(port, "vantrel://localhost/");
    try {
      await waitFor(
        "the page's start",
        () => (host.stderr.includes("Hello, resized") ? true : undefined),
        REVEAL_MS,
      );
      await page.evaluate(`
        const shell = window.__VANTREL_SHELL__;
        shell.invoke("dialog:save", { title: "Salva esportazione", defaultPath: ${JSON.stringify(LEFT_OPEN_PATH)} })
          .then((path) => shell.invoke("file:create", { path }))
          .then((rid) => (window.leftOpen = rid), (error) => (window.leftOpen = String(error)));
        return true;`);
      const dialog = await waitFor(
        "the save dialog",
        () => session.findWindow("Salva esportazione"),
        START_MS,
      );
      await session.tool("xdotool", ["windowactivate", "--sync", dialog]);
      await session.tool("xdotool", ["key", "Return"]);
      const rid = await waitFor(
        "the created file",
        () => page.evaluate<unknown>("return window.leftOpen ?? null;").then((value) => value ?? undefined),
        START_MS,
      );
      expect(typeof rid, String(rid)).toBe("number");
      expect(openFiles(host.child.pid)).toContain(LEFT_OPEN_PATH);

      await page.evaluate("location.reload(); return true;");
      await waitFor(
        "the reloaded page's start",
        () => (host.stderr.split("Hello, resized").length > 2 ? true : undefined),
        REVEAL_MS,
      );
      expect(openFiles(host.child.pid)).not.toContain(LEFT_OPEN_PATH);
      expect(host.running).toBe(true);
    } finally {
      page.close();
      rmSync(LEFT_OPEN_PATH, { force: true });
    }
  });

  it("ends with status 0 when the window manager closes the window while it is still cloaked", async () => {
    const host = launch("vantrel-e2e");
    const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);
    await waitFor(
      "the window to have the focus",
      async () => ((await session.tool("xdotool", ["getwindowfocus"])).trim() === window ? true : undefined),
      START_MS,
    );
    expect(await session.isShapedEmpty(window)).toBe(true);
    await session.tool("xdotool", ["key", "alt+F4"]);
    expect(await host.exit(EXIT_MS)).toEqual({ code: 0, signal: null });
    expect(host.stderr).not.toContain("reveal_desktop_window");
    expect((await session.screenshot()).equals(baseline)).toBe(true);
  });

  it("exits with 101 and its message when the start-up fails", async () => {
    const host = launch("vantrel-e2e-fail");
    expect(await host.exit(EXIT_MS)).toEqual({ code: 101, signal: null });
    expect(host.stderr).toContain(
      "vantrel: failed to build the application context: start-up failure forced by the test build",
    );
    expect((await session.screenshot()).equals(baseline)).toBe(true);
  });

  it("still serves the embedded interface when its build output has been moved away", async () => {
    const output = join(root, "dist", "desktop");
    const moved = `${output}.moved-${process.pid}`;
    hostBinary("vantrel");
    if (existsSync(output)) renameSync(output, moved);
    try {
      const host = launch("vantrel");
      const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);
      // The interface's own entry asks for the reveal; only a served page can.
      await waitFor(
        "the reveal",
        async () => ((await session.isShapedEmpty(window)) === false ? true : undefined),
        REVEAL_MS,
      );
      expect(host.running).toBe(true);
      await host.stop();
    } finally {
      if (existsSync(moved)) renameSync(moved, output);
    }
  });
});
