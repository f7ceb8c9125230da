// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flush, installFakeShell, removeFakeShell, type FakeShell } from "./fake-desktop-shell";

type StartupModule = typeof import("../startup-desktop");
type ControlsModule = typeof import("../window-controls-desktop");

async function load(): Promise<{ startup: StartupModule; controls: ControlsModule }> {
  vi.resetModules();
  return {
    startup: await import("../startup-desktop"),
    controls: await import("../window-controls-desktop"),
  };
}

function setViewport(width: number, height: number, ratio: number): void {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: height });
  Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: ratio });
}

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("waitForViewportSize", () => {
  it.each([
    { width: 1536, height: 813, matches: true },
    { width: 1535, height: 813, matches: false },
    { width: 1536, height: 812, matches: false },
  ])("1920x1017 at ratio 1.25 against $width x $height: $matches", async ({ width, height, matches }) => {
    const { startup } = await load();
    setViewport(width, height, 1.25);
    const settled = vi.fn();
    void startup
      .waitForViewportSize({ width: 1920, height: 1017 }, new AbortController().signal)
      .then(settled);
    await flush();
    expect(settled).toHaveBeenCalledTimes(matches ? 1 : 0);
  });

  it("tests again on every resize with the ratio read afresh", async () => {
    const { startup } = await load();
    setViewport(1600, 900, 1);
    const removed = vi.spyOn(window, "removeEventListener");
    const wait = startup.waitForViewportSize({ width: 1920, height: 1017 }, new AbortController().signal);
    setViewport(1536, 813, 1.25);
    window.dispatchEvent(new Event("resize"));
    await expect(wait).resolves.toBeUndefined();
    expect(removed).toHaveBeenCalledWith("resize", expect.any(Function));
  });

  it("rejects with the abort reason, also when aborted before", async () => {
    const { startup } = await load();
    setViewport(100, 100, 1);
    const controller = new AbortController();
    const wait = startup.waitForViewportSize({ width: 1920, height: 1017 }, controller.signal);
    controller.abort("stop");
    await expect(wait).rejects.toBe("stop");
    await expect(startup.waitForViewportSize({ width: 100, height: 100 }, controller.signal)).rejects.toBe(
      "stop",
    );
  });
});

describe("outside the host", () => {
  it("is ready at once and the controls do nothing", async () => {
    const { startup, controls } = await load();
    const controller = startup.createDesktopStartup();
    await expect(controller.ready).resolves.toBeUndefined();
    await expect(controller.reveal()).resolves.toBeUndefined();
    expect(controls.windowControls.minimize()).toBeUndefined();
    expect(controls.windowControls.close()).toBeUndefined();
    await controls.windowControls.toggleMaximize();
    expect(controls.windowControls.isMaximized()).toBe(false);
  });
});

describe("inside the host", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    setViewport(1536, 813, 1.25);
  });

  const started = load;

  it("synchronises, waits for the size, then reveals", async () => {
    const { startup, controls } = await started();
    const controller = startup.createDesktopStartup();
    await flush();
    shell.answer("window:is_maximized", true);
    await flush();
    expect(controls.windowControls.isMaximized()).toBe(true);
    shell.answer("window:inner_size", { width: 1920, height: 1017 });
    await expect(controller.ready).resolves.toBeUndefined();
    const revealed = controller.reveal();
    shell.answer("reveal_desktop_window", null);
    await revealed;
    expect(shell.calls.map((call) => call.command)).toEqual([
      "event:listen",
      "window:is_maximized",
      "window:inner_size",
      "reveal_desktop_window",
    ]);
    expect(shell.calls[1]?.args).toEqual({ label: "main" });
  });

  it("keeps the answer of the newer request when two resizes are answered in reverse order", async () => {
    const { startup, controls } = await started();
    startup.createDesktopStartup();
    await flush();
    shell.answer("window:is_maximized", false);
    await flush();
    shell.emit("window-resized", { width: 1, height: 1 });
    shell.emit("window-resized", { width: 2, height: 2 });
    shell.answer("window:is_maximized", true, "newest");
    await flush();
    shell.answer("window:is_maximized", false, "oldest");
    await flush();
    expect(controls.windowControls.isMaximized()).toBe(true);
  });

  it("logs a failed resynchronisation and keeps the previous state", async () => {
    const { startup, controls } = await started();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    startup.createDesktopStartup();
    await flush();
    shell.answer("window:is_maximized", true);
    await flush();
    shell.emit("window-resized");
    shell.fail("window:is_maximized", "gone");
    await flush();
    expect(error).toHaveBeenCalledWith("Window state synchronization failed", "gone");
    expect(controls.windowControls.isMaximized()).toBe(true);
  });

  it("rejects ready, unsubscribes and does not reveal when a command fails", async () => {
    const { startup } = await started();
    const controller = startup.createDesktopStartup();
    await flush();
    shell.answer("window:is_maximized", false);
    await flush();
    shell.fail("window:inner_size", "no size");
    await expect(controller.ready).rejects.toBe("no size");
    expect(controller.signal.aborted).toBe(true);
    expect(shell.calls.some((call) => call.command === "event:unlisten")).toBe(true);
    await controller.reveal();
    expect(shell.calls.some((call) => call.command === "reveal_desktop_window")).toBe(false);
  });

  it("gives up waiting for the viewport after the limit", async () => {
    vi.useFakeTimers();
    setViewport(800, 600, 1);
    const { startup } = await started();
    const controller = startup.createDesktopStartup({ waitLimitMs: 50 });
    await flush();
    shell.answer("window:is_maximized", false);
    await flush();
    shell.answer("window:inner_size", { width: 1920, height: 1017 });
    await flush();
    const outcome = controller.ready.catch((error: unknown) => error);
    vi.advanceTimersByTime(50);
    expect(await outcome).toBeInstanceOf(startup.ViewportWaitTimeoutError);
  });

  it("toggleMaximize stores the state read after the toggle", async () => {
    const { controls } = await started();
    const toggled = controls.windowControls.toggleMaximize();
    await flush();
    expect(shell.pending.map((entry) => entry.command)).toEqual(["window:toggle_maximize"]);
    shell.answer("window:toggle_maximize", null);
    await flush();
    shell.answer("window:is_maximized", true);
    await toggled;
    expect(controls.windowControls.isMaximized()).toBe(true);
  });

  it.each(["minimize", "close"] as const)(
    "%s calls the window command on the page's window",
    async (name) => {
      const { controls } = await started();
      void controls.windowControls[name]();
      expect(shell.calls).toEqual([{ command: `window:${name}`, args: { label: "main" } }]);
    },
  );
});

describe("revealAfterFailure", () => {
  afterEach(() => document.querySelector("[data-startup-failure]")?.remove());

  it("shows the notice and asks the host for the reveal", async () => {
    const shell = installFakeShell();
    const { startup } = await load();
    const revealed = startup.revealAfterFailure();
    expect(document.querySelector("[role='alert']")?.textContent).toBe(startup.STARTUP_FAILED_TEXT);
    expect(shell.calls.map((call) => call.command)).toEqual(["reveal_desktop_window"]);
    shell.answer("reveal_desktop_window", null);
    await expect(revealed).resolves.toBeUndefined();
  });

  it("rejects with the host's text when the reveal fails", async () => {
    const shell = installFakeShell();
    const { startup } = await load();
    const revealed = startup.revealAfterFailure();
    shell.fail("reveal_desktop_window", "cloak stuck");
    await expect(revealed).rejects.toBe("cloak stuck");
  });

  it("only shows the notice in a browser", async () => {
    const { startup } = await load();
    await startup.revealAfterFailure();
    expect(document.querySelector("[data-startup-failure]")?.getAttribute("role")).toBe("alert");
  });
});
