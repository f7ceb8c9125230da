// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { flush, installFakeShell, removeFakeShell } from "./fake-desktop-shell";
import { STARTUP_FAILED_TEXT } from "../startup-desktop";

// The application is ready once its start-up is, so the host's failure reaches the entry as it would.
vi.mock("../bootstrap", () => ({
  bootstrap: (_props: unknown, options: { ready: Promise<void> }) => ({
    ready: options.ready,
    dispose: () => undefined,
  }),
}));
vi.mock("@vantrel/plinthkit", async (original) => ({
  ...(await original<typeof import("@vantrel/plinthkit")>()),
  loadGlobalStyle: async () => undefined,
}));

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("the desktop entry", () => {
  it("shows the failure notice and reveals the window when the host fails the start", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shell = installFakeShell();
    await import("../entry-desktop");
    await flush();
    shell.answer("window:is_maximized", false);
    await flush();
    shell.answer("window:inner_size", null);
    await flush();
    expect(document.querySelector("[role='alert']")?.textContent).toBe(STARTUP_FAILED_TEXT);
    expect(shell.pending.map((call) => call.command)).toEqual(["reveal_desktop_window"]);
    expect(logged).toHaveBeenCalledWith("Desktop startup failed", expect.any(TypeError));
  });
});
