// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi, type MockInstance } from "vitest";
import { flush, installFakeShell, removeFakeShell, type FakeShell } from "./fake-desktop-shell";
import { STARTUP_FAILED_TEXT } from "../startup-desktop";
import { FIRST_SCREEN_FONTS } from "../startup-fonts";

// The application is ready once its start-up is, so the host's failure reaches the entry as it would.
const mounts = vi.hoisted((): { count: number } => ({ count: 0 }));
vi.mock("../bootstrap", () => ({
  bootstrap: (_props: unknown, options: { ready: Promise<void> }) => {
    mounts.count++;
    return { ready: options.ready, dispose: () => undefined };
  },
}));
vi.mock("@vantrel/plinthkit", async (original) => ({
  ...(await original<typeof import("@vantrel/plinthkit")>()),
  loadLayoutClasses: async () => undefined,
}));

// The entry's modules (the toolkit and the codecs) are large: they are transformed once here, so that on a
// busy machine the cases' own time goes to the start-up they check.
beforeAll(async () => {
  await Promise.all([import("@vantrel/plinthkit"), import("../codec-warmup")]);
}, 120_000);

// An entry goes on loading the RPC layer and the screens after its case has ended; the next case resets the
// modules and may mock one, and an import still pending then would load the mock and fail that entry's start
// on the next case's shell. Each case ends once its entry's imports are in.
afterEach(async () => {
  await vi.dynamicImportSettled();
  removeFakeShell();
  vi.restoreAllMocks();
});

/** Runs the entry afresh against a fake host, which has answered the subscription and the maximized state. */
async function startEntry(maximized: boolean): Promise<{ shell: FakeShell; logged: MockInstance }> {
  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  const shell = installFakeShell();
  await import("../entry-desktop");
  await flush();
  shell.answer("window:is_maximized", maximized);
  await flush();
  return { shell, logged };
}

describe("the desktop entry", () => {
  it("shows the failure notice and reveals the window when the host fails the start", async () => {
    const { shell, logged } = await startEntry(false);
    shell.answer("window:inner_size", null);
    await flush();
    expect(document.querySelector("[role='alert']")?.textContent).toBe(STARTUP_FAILED_TEXT);
    expect(shell.pending.map((call) => call.command)).toEqual(["reveal_desktop_window"]);
    expect(logged).toHaveBeenCalledWith("Desktop startup failed", expect.any(TypeError));
    shell.answer("reveal_desktop_window", null);
    await vi.waitFor(() => expect(document.documentElement.dataset["startup"]).toBeUndefined());
  });

  // The mount would hold the page's thread while the handshake's answers wait; the handshake settles first.
  it.each([
    // The size of jsdom's viewport: the viewport wait ends at once.
    ["answers", { width: 1024, height: 768 }, []],
    ["fails", null, ["Desktop startup failed"]],
  ])(
    "mounts the application once the window's handshake %s, and reports as before",
    async (_case, size, failures) => {
      vi.resetModules();
      document.body.replaceChildren();
      mounts.count = 0;
      const { shell, logged } = await startEntry(true);
      expect(mounts.count).toBe(0);
      shell.answer("window:inner_size", size ?? null);
      await vi.waitFor(() => expect(mounts.count).toBe(1));
      await vi.waitFor(() =>
        expect(shell.pending.map((call) => call.command)).toEqual(["reveal_desktop_window"]),
      );
      expect(logged.mock.calls.map((call) => call[0])).toEqual(failures);
      expect(document.querySelector("[role='alert']") !== null).toBe(failures.length > 0);
      shell.answer("reveal_desktop_window", null);
      await vi.waitFor(() => expect(document.documentElement.dataset["startup"]).toBeUndefined());
    },
  );

  it("loads the first screen's faces before the reveal and none after it, and reports a codec that does not bind as a failed start", async () => {
    // The server lays one type out otherwise than this client declares it: a u32 where a u64 is.
    // Modules load afresh, so the error is told by its name.
    vi.resetModules();
    vi.doMock("../tavix-api/typeLayoutBlobs", async (original) => {
      const actual = await original<typeof import("../tavix-api/typeLayoutBlobs")>();
      const blobs = actual.typeLayoutBlobs;
      return { ...actual, typeLayoutBlobs: Object.freeze({ ...blobs, U32Codec: blobs.U64Codec }) };
    });
    document.body.replaceChildren();
    const fontLoads: string[] = [];
    Object.defineProperty(document, "fonts", {
      configurable: true,
      value: {
        load: (font: string) => (fontLoads.push(font), Promise.resolve([])),
        ready: Promise.resolve(),
      },
    });
    const { shell, logged } = await startEntry(true);
    shell.answer("window:inner_size", { width: window.innerWidth, height: window.innerHeight });
    await vi.waitFor(() =>
      expect(shell.pending.map((call) => call.command)).toEqual(["reveal_desktop_window"]),
    );
    expect(document.querySelector("[role='alert']")).toBeNull();
    expect(fontLoads).toEqual(FIRST_SCREEN_FONTS);
    // Nothing fades while cloaked; after the reveal the page's own transitions run again.
    expect(document.documentElement.dataset["startup"]).toBe("");
    shell.answer("reveal_desktop_window", null);
    await vi.waitFor(() => expect(document.documentElement.dataset["startup"]).toBeUndefined());
    await vi.waitFor(
      () =>
        expect(logged).toHaveBeenCalledWith(
          "Desktop startup failed",
          expect.objectContaining({ name: "FlatweaveError" }),
        ),
      { timeout: 15_000 },
    );
    expect(document.querySelector("[role='alert']")?.textContent).toBe(STARTUP_FAILED_TEXT);
    // A face that loads repaints all text: the entry loads none of its own after the reveal.
    expect(fontLoads).toEqual(FIRST_SCREEN_FONTS);
    vi.doUnmock("../tavix-api/typeLayoutBlobs");
    Object.defineProperty(document, "fonts", { configurable: true, value: undefined });
  });
});
