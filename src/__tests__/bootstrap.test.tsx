// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { JSX } from "solid-js";
import { useViewport, type DesktopWindowManagerProps } from "@vantrel/plinthkit";
import { bootstrap, loadStartupFonts, ROOT_MISSING, STARTUP_FONTS } from "../bootstrap";
import type { WindowControls } from "../window-controls-desktop";
import { stubLayoutApis } from "./dom-stubs";

const controls: WindowControls = Object.freeze({
  isMaximized: () => false,
  minimize: () => undefined,
  toggleMaximize: () => Promise.resolve(),
  close: () => undefined,
});

interface FakeFontSet {
  load: ReturnType<typeof vi.fn>;
  ready: Promise<unknown>;
}

let frames: (() => void)[];
let events: string[];
let fonts: FakeFontSet;
let readyFlags: boolean[];

function installFonts(load: (font: string) => Promise<unknown> = () => Promise.resolve([])): FakeFontSet {
  fonts = { load: vi.fn(load), ready: Promise.resolve() };
  Object.defineProperty(document, "fonts", { configurable: true, value: fonts });
  return fonts;
}

const Probe = (_props: DesktopWindowManagerProps): JSX.Element => {
  const viewport = useViewport();
  const image = document.createElement("img");
  viewport?.registerStartupImage(image);
  return (
    <span data-probe="">
      {(() => {
        readyFlags.push(viewport?.ready() ?? false);
        events.push(`ready flag ${String(viewport?.ready())}`);
        return null;
      })()}
    </span>
  );
};

const props = { WindowManager: Probe, windowControls: controls };
const runFrame = (): void => {
  const next = frames.shift();
  events.push("frame");
  next?.();
};
const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

beforeAll(stubLayoutApis);
beforeEach(() => {
  frames = [];
  events = [];
  readyFlags = [];
  document.body.innerHTML = '<div id="root"></div>';
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  HTMLImageElement.prototype.decode = () => Promise.resolve();
  installFonts();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("bootstrap", () => {
  it("throws before mounting anything when the root is missing", () => {
    document.body.innerHTML = "";
    expect(() => bootstrap(props)).toThrow(new Error(ROOT_MISSING));
    expect(document.body.innerHTML).toBe("");
  });

  it("mounts the login page and sets the ready flag between two animation frames", async () => {
    const mounted = bootstrap(props);
    const root = document.getElementById("root") as HTMLElement;
    expect(root.querySelector("[aria-label='Accesso']")).toBeTruthy();
    expect(root.querySelector("[data-probe]")).toBeTruthy();
    let resolved = false;
    void mounted.ready.then(() => (resolved = true));
    await flush();
    expect(frames).toHaveLength(1);
    expect(readyFlags.at(-1)).toBe(false);
    runFrame();
    await flush();
    expect(readyFlags.at(-1)).toBe(true);
    expect(resolved).toBe(false);
    runFrame();
    await flush();
    expect(resolved).toBe(true);
    expect(events.filter((e) => e === "frame" || e === "ready flag true")).toEqual([
      "frame",
      "ready flag true",
      "frame",
    ]);
    mounted.dispose();
  });

  it("waits for the caller's promise, the fonts and the start-up images before the first frame", async () => {
    let releaseCaller!: () => void;
    const caller = new Promise<void>((resolve) => (releaseCaller = resolve));
    const loading: (() => void)[] = [];
    installFonts(() => new Promise((resolve) => loading.push(() => resolve([]))));
    const decoding: (() => void)[] = [];
    HTMLImageElement.prototype.decode = () => new Promise<void>((resolve) => decoding.push(resolve));
    const mounted = bootstrap(props, { ready: caller });
    await flush();
    expect(fonts.load.mock.calls.map((call) => call[0])).toEqual([...STARTUP_FONTS]);
    releaseCaller();
    await flush();
    expect(frames).toHaveLength(0);
    loading.forEach((release) => release());
    await flush();
    expect(frames).toHaveLength(0);
    // The login card's logo and the probe's picture.
    expect(decoding).toHaveLength(2);
    decoding.forEach((release) => release());
    await flush();
    expect(frames).toHaveLength(1);
    mounted.dispose();
  });

  it("does not wait for or fail on an image that cannot be decoded", async () => {
    HTMLImageElement.prototype.decode = () => Promise.reject(new Error("broken"));
    const mounted = bootstrap(props);
    await flush();
    runFrame();
    await flush();
    runFrame();
    await expect(mounted.ready).resolves.toBeUndefined();
    mounted.dispose();
  });

  it.each([
    ["a font that cannot be loaded", () => installFonts(() => Promise.reject(new Error("font"))), false],
    ["the caller's failure", () => undefined, true],
  ])("rejects ready on %s and never sets the flag", async (_case, arrange, callerFails) => {
    arrange();
    const mounted = bootstrap(props, callerFails ? { ready: Promise.reject(new Error("caller")) } : {});
    await expect(mounted.ready).rejects.toThrow();
    expect(readyFlags).not.toContain(true);
    mounted.dispose();
  });

  it("empties the root on dispose and does not set the flag afterwards", async () => {
    const mounted = bootstrap(props);
    await flush();
    mounted.dispose();
    expect(document.getElementById("root")?.innerHTML).toBe("");
    runFrame();
    await flush();
    runFrame();
    await mounted.ready;
    expect(readyFlags).not.toContain(true);
  });
});

describe("loadStartupFonts", () => {
  it("loads each description once per font set and tries a failed one again", async () => {
    let fail = true;
    const set = installFonts((font) =>
      font === "bad" && fail ? Promise.reject(new Error("bad")) : Promise.resolve([{ family: font }]),
    );
    await expect(loadStartupFonts(["good", "bad"])).rejects.toThrow("bad");
    fail = false;
    await expect(loadStartupFonts(["good", "bad"])).resolves.toEqual([{ family: "good" }, { family: "bad" }]);
    expect(set.load.mock.calls.map((call) => call[0])).toEqual(["good", "bad", "bad"]);
  });

  it("resolves to an empty list without a font set", async () => {
    Object.defineProperty(document, "fonts", { configurable: true, value: undefined });
    await expect(loadStartupFonts()).resolves.toEqual([]);
  });
});
