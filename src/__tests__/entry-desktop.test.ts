// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const mocks = vi.hoisted(() => {
  const controller = new AbortController();
  return {
    controller,
    order: [] as string[],
    startupReady: Promise.resolve(),
    appReady: (): Promise<void> => Promise.resolve(),
    reveal: vi.fn(async () => undefined),
    revealAfterFailure: vi.fn(async () => undefined),
    bootstrap: vi.fn(),
  };
});

vi.mock("../startup-desktop", () => ({
  createDesktopStartup: () => {
    mocks.order.push("startup");
    return {
      signal: mocks.controller.signal,
      ready: mocks.startupReady,
      reveal: mocks.reveal,
      dispose: (reason?: unknown) => mocks.controller.abort(reason),
    };
  },
  revealAfterFailure: mocks.revealAfterFailure,
}));
vi.mock("../bootstrap", () => ({
  bootstrap: (...args: unknown[]) => {
    mocks.order.push("bootstrap");
    mocks.bootstrap(...args);
    return { ready: mocks.appReady(), dispose: () => undefined };
  },
}));

vi.mock("@vantrel/plinthkit", async (original) => ({
  ...(await original<typeof import("@vantrel/plinthkit")>()),
  loadGlobalStyle: async () => {
    mocks.order.push("style");
  },
}));

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function runEntry(): Promise<void> {
  vi.resetModules();
  await import("../entry-desktop");
  for (let i = 0; i < 5; i++) await settle();
}

let logged: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  mocks.order.length = 0;
  mocks.reveal.mockClear();
  mocks.revealAfterFailure.mockClear();
  mocks.bootstrap.mockClear();
  mocks.appReady = () => Promise.resolve();
  logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("the desktop entry", () => {
  it("starts the controller, mounts the application with the desktop frame, then reveals", async () => {
    await runEntry();
    const { DesktopWindowManager } = await import("@vantrel/plinthkit");
    const { windowControls } = await import("../window-controls-desktop");
    expect(mocks.order).toEqual(["startup", "style", "bootstrap"]);
    const [props, options] = mocks.bootstrap.mock.calls[0] as [
      Record<string, unknown>,
      Record<string, unknown>,
    ];
    expect(props["WindowManager"]).toBe(DesktopWindowManager);
    expect(props["windowControls"]).toBe(windowControls);
    expect(options["ready"]).toBe(mocks.startupReady);
    expect(mocks.reveal).toHaveBeenCalledTimes(1);
    expect(logged).not.toHaveBeenCalled();
  });

  it("logs a failed start, skips the normal reveal and reveals with a visible notice", async () => {
    const failure = new Error("font");
    mocks.appReady = () => Promise.reject(failure);
    await runEntry();
    expect(logged).toHaveBeenCalledWith("Desktop startup failed", failure);
    expect(mocks.reveal).not.toHaveBeenCalled();
    expect(mocks.revealAfterFailure).toHaveBeenCalledTimes(1);
  });

  it("stays silent when the failure is the controller's own abort reason", async () => {
    const reason = new Error("page closing");
    mocks.controller.abort(reason);
    mocks.appReady = () => Promise.reject(reason);
    await runEntry();
    expect(logged).not.toHaveBeenCalled();
    expect(mocks.revealAfterFailure).not.toHaveBeenCalled();
  });
});
